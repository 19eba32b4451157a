// The schema file of the sample database ("QDDBSchema.xml"), from which the merge-field
// dialogs offer tables, fields and joins, and its PLUGIN row 'XMLSCHEMA', which the
// host rewrites when a client asks for a rebuild. The file's layout:
//   <QDDBSchema>
//     <Table name="CONTACT" displayname="Contact">
//       <Fields><Field name="..." displayname="..." fieldtype="200"/>...</Fields>
//       <CalcFields><Field name="..." displayname="..." fieldtype="200"/></CalcFields>
//       <JoinData>
//         <Join type="inner|left|right" hidden="TRUE|FALSE">
//           <From field="..." fielddisplayname="..."/>
//           <To table="..." field="..." tabledisplayname="..." fielddisplayname="..."/>
//         </Join>
//       </JoinData>
//     </Table>...
//   </QDDBSchema>
// fieldtype is the column's ADO data type. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace qdx::crmdb {

inline constexpr const char* kSchemaPluginId = "XMLSCHEMA";
inline constexpr const char* kSchemaFileName = "QDDBSchema.xml";

// The schema file's text (UTF-8).
std::string sampleSchemaXml();

// What a host does when asked to rebuild the schema: stores the schema file in the
// 'XMLSCHEMA' row (created when missing) with MODIFYDATE now and DATACODE cleared.
void storeSchema(std::u16string_view connectionString);

}  // namespace qdx::crmdb
