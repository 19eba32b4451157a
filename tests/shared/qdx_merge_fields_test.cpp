// Merge fields in Word field codes: reading every accepted form, golden codes as
// the template tools write them, round trips of every field type with hostile
// texts, the Columns XML, default parameters and the reading errors.
#include "shared/qdx_merge_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/base/locale_settings.h"
#include "platform/base/unicode.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

std::string asUtf8(const WideString& text) {
  return utf16ToUtf8(text);
}

TQDXMergeField& addField(TQDXMergeFields& fields, WideStringView code) {
  return fields.AddField(nullptr, code);
}

TEST(QDXMergeFieldsTest, ReadsTheInsertDialogFormWithoutSourceOrVersion) {
  TQDXMergeFields fields;
  const TQDXMergeField& field =
      addField(fields,
               u" MERGEFIELD \"Contact_First Name\"\r\n<QDXMergeField name=\"firstname\" "
               u"calculated=\"false\" formatType=\"0\" formatString=\"\"></QDXMergeField>");
  EXPECT_EQ(asUtf8(field.Caption), "Contact_First Name");
  EXPECT_EQ(asUtf8(field.Name), "FIRSTNAME");
  EXPECT_EQ(asUtf8(field.Source), "CONTACT");
  EXPECT_EQ(field.Type_, ftRegular);
  EXPECT_EQ(field.MajorVersion, -1);
  EXPECT_EQ(field.MinorVersion, -1);
  EXPECT_EQ(field.Parameters.Count(), 0);
  EXPECT_FALSE(field.New);
  EXPECT_EQ(field.IdentifierIndex, 1);
  EXPECT_EQ(asUtf8(field.GetIdentifier()), "$QDXSPECIAL_BEGIN$1$QDXSPECIAL_END$");
}

TEST(QDXMergeFieldsTest, WritesTheGoldenCodeOfARegularField) {
  TQDXMergeFields fields;
  TQDXMergeField& field =
      addField(fields,
               u" MERGEFIELD \"Contact_First Name\"\r<QDXMergeField name=\"firstname\" "
               u"calculated=\"false\" formatType=\"0\" formatString=\"\"></QDXMergeField>");
  fields.AddDefaultParameters();
  EXPECT_EQ(asUtf8(field.ComposeCodeText()),
            " MERGEFIELD \"Contact_First Name\" <QDXMergeField source=\"CONTACT\" "
            "name=\"FIRSTNAME\" calculated=\"false\" formatType=\"0\" formatString=\"\" "
            "version=\"6.2\"><Parameters><Parameter name=\"TextBefore\"><![CDATA[]]></Parameter>"
            "<Parameter name=\"TextAfter\"><![CDATA[]]></Parameter><Parameter "
            "name=\"SpecialFormat\">0</Parameter><Parameter "
            "name=\"PreserveFormatting\">1</Parameter><Parameter name=\"FieldParams\"><![CDATA[ "
            "\\* MERGEFORMAT ]]></Parameter></Parameters></QDXMergeField> ");
}

TEST(QDXMergeFieldsTest, FieldParamsCarryTheSwitchesInTheirOrder) {
  TQDXMergeField field;
  EXPECT_EQ(asUtf8(field.BuildFieldParams()), "");
  field.Parameters.Add(u"PreserveFormatting", u"1");
  field.Parameters.Add(u"SpecialFormat", u"1");
  EXPECT_EQ(asUtf8(field.BuildFieldParams()), " \\* Upper \\* MERGEFORMAT ");
  field.Parameters.Add(u"TextBefore", u"Dear ");
  field.Parameters.Add(u"TextAfter", u",");
  field.Parameters.FindByName(u"specialformat")->Value = u"4";
  EXPECT_EQ(asUtf8(field.BuildFieldParams()), " \\* Caps \\b \"Dear \" \\f \",\" \\* MERGEFORMAT ");
}

// Every type written and read back: the reader sees what the writer meant, even
// for texts that would break the XML if they were written as they are.
TEST(QDXMergeFieldsTest, EveryFieldTypeRoundTripsWithHostileTexts) {
  const WideString hostile = u"a\"b&c<d>e]]>f'g";
  for (const char16_t* name :
       {u"CITY", u"QDXSPECIAL_OPPPRODUCTTABLE", u"QDXSPECIAL_SQL", u"QDXSPECIAL_CUSTOM",
        u"OUTLOOK_SIGNATURE", u"QDXSPECIAL_EMAILOPTIONS"}) {
    SCOPED_TRACE(asUtf8(name));
    TQDXMergeFields written;
    TQDXMergeField& field =
        addField(written, u"MERGEFIELD \"Contact_City\" <QDXMergeField name=\"" + WideString(name) +
                              u"\" calculated=\"true\" formatType=\"3\" formatString=\"\"/>");
    written.AddDefaultParameters();
    field.FormatString = hostile;
    field.Source = hostile;
    for (int i = 0; i < field.Parameters.Count(); ++i) {
      TMergeFieldParameter& parameter = field.Parameters.GetItem(i);
      if (parameter.Wrap) parameter.Value = hostile;
    }
    if (field.Type_ == ftRegular)
      field.JoinXML =
          u"<Join type=\"inner\"><From table=\"CONTACT\" field=\"ADDRESSID\"/><To "
          u"table=\"ADDRESS\" field=\"ADDRESSID\"/></Join>";
    const WideString code = field.ComposeCodeText();

    TQDXMergeFields read;
    const TQDXMergeField& back = addField(read, code);
    EXPECT_EQ(back.Type_, field.Type_);
    EXPECT_EQ(asUtf8(back.Name), asUtf8(name));
    EXPECT_TRUE(back.Calculated);
    EXPECT_EQ(back.FormatType, ftDateTime);
    EXPECT_EQ(asUtf8(back.FormatString), asUtf8(hostile));
    EXPECT_EQ(asUtf8(back.Source), asUtf8(hostile));
    EXPECT_EQ(back.MajorVersion, 6);
    EXPECT_EQ(back.MinorVersion, 2);
    ASSERT_EQ(back.Parameters.Count(), field.Parameters.Count());
    for (int i = 0; i < field.Parameters.Count(); ++i) {
      EXPECT_EQ(asUtf8(back.Parameters.GetItem(i).Name), asUtf8(field.Parameters.GetItem(i).Name));
      const TMergeFieldParameter& parameter = field.Parameters.GetItem(i);
      if (parameter.Name.starts_with(u"Columns")) {
        // A Columns element may come back in another spelling of the same XML.
        TTableColumns written, read;
        written.LoadFromXML(parameter.Value);
        read.LoadFromXML(back.Parameters.GetItem(i).Value);
        EXPECT_EQ(asUtf8(read.GetXML()), asUtf8(written.GetXML()));
      } else {
        EXPECT_EQ(asUtf8(back.Parameters.GetItem(i).Value), asUtf8(parameter.Value));
      }
    }
    EXPECT_EQ(asUtf8(back.JoinXML), asUtf8(field.JoinXML));
    EXPECT_EQ(back.Columns != nullptr, field.Columns != nullptr);
    if (field.Columns) {
      EXPECT_EQ(asUtf8(back.Columns->GetXML()), asUtf8(field.Columns->GetXML()));
    }
    EXPECT_EQ(back.Columns_MC != nullptr, field.Columns_MC != nullptr);
    if (field.Columns_MC) {
      EXPECT_EQ(asUtf8(back.Columns_MC->GetXML()), asUtf8(field.Columns_MC->GetXML()));
    }
  }
}

TEST(QDXMergeFieldsTest, DefaultParametersCompleteEachTypeAndResetTheWrapFlags) {
  TQDXMergeFields fields;
  TQDXMergeField& product =
      addField(fields,
               u"MERGEFIELD \"Products\" <QDXMergeField name=\"QDXSPECIAL_OPPPRODUCTTABLE\" "
               u"calculated=\"false\" formatType=\"0\" formatString=\"\"/>");
  TQDXMergeField& email =
      addField(fields,
               u"MERGEFIELD \"Options\" <QDXMergeField name=\"qdxspecial_emailoptions\" "
               u"calculated=\"false\" formatType=\"0\" formatString=\"\"><Parameters><Parameter "
               u"name=\"EmailImportance\">2</Parameter><Parameter "
               u"name=\"emailreplytoname\">Sales</Parameter></Parameters></QDXMergeField>");
  TQDXMergeField& custom =
      addField(fields,
               u"MERGEFIELD \"My Custom\" <QDXMergeField name=\"QDXSPECIAL_CUSTOM\" "
               u"calculated=\"false\" formatType=\"0\" formatString=\"\"/>");
  TQDXMergeField& removed = addField(fields,
                                     u"MERGEFIELD \"SQL\" <QDXMergeField name=\"QDXSPECIAL_SQL\" "
                                     u"calculated=\"false\" formatType=\"0\" formatString=\"\"/>");
  removed.MarkedForDeletion = true;
  EXPECT_TRUE(fields.HasOppProductTable());
  fields.AddDefaultParameters();

  ASSERT_TRUE(product.Columns && product.Columns_MC);
  EXPECT_EQ(product.Columns->Count(), 7);
  EXPECT_EQ(product.Columns_MC->Count(), 8);
  EXPECT_EQ(product.Parameters.Count(), 15);
  EXPECT_EQ(asUtf8(product.Parameters.FindByName(u"SumText")->Value), "Total");
  EXPECT_EQ(asUtf8(product.Parameters.FindByName(u"Columns")->Value),
            asUtf8(TQDXMergeFields::DefaultColumnsXML()));

  EXPECT_EQ(email.Parameters.Count(), 9);
  EXPECT_EQ(asUtf8(email.Parameters.FindByName(u"EmailImportance")->Value), "2");
  EXPECT_EQ(asUtf8(email.Parameters.FindByName(u"EmailReplyToName")->Value), "Sales");
  EXPECT_TRUE(email.Parameters.FindByName(u"EmailReplyToName")->Wrap);
  EXPECT_EQ(asUtf8(email.Parameters.FindByName(u"EmailReadReceipt")->Value), "0");

  ASSERT_EQ(custom.Parameters.Count(), 1);
  EXPECT_EQ(asUtf8(custom.Parameters.GetItem(0).Name), "FieldName");
  EXPECT_EQ(asUtf8(custom.Parameters.GetItem(0).Value), "My Custom");
  EXPECT_EQ(removed.Parameters.Count(), 0);
}

TEST(QDXMergeFieldsTest, TheDefaultProductColumnsAreWrittenAsDocumented) {
  EXPECT_EQ(asUtf8(TQDXMergeFields::DefaultColumnsXML()),
            "<Columns multiCurrency=\"false\">"
            "<Column width=\"0.33\" alignment=\"3\" formatType=\"0\" "
            "formatString=\"\"><![CDATA[]]></Column>"
            "<Column width=\"2.10\" alignment=\"1\" formatType=\"0\" "
            "formatString=\"\"><![CDATA[Product]]></Column>"
            "<Column width=\"0.88\" alignment=\"2\" formatType=\"5\" "
            "formatString=\"\"><![CDATA[Base Price]]></Column>"
            "<Column width=\"0.63\" alignment=\"2\" formatType=\"4\" "
            "formatString=\"\"><![CDATA[Disc%]]></Column>"
            "<Column width=\"0.88\" alignment=\"2\" formatType=\"5\" "
            "formatString=\"\"><![CDATA[Adj. Price]]></Column>"
            "<Column width=\"0.56\" alignment=\"2\" formatType=\"2\" "
            "formatString=\"\"><![CDATA[Qty]]></Column>"
            "<Column width=\"1.22\" alignment=\"2\" formatType=\"5\" "
            "formatString=\"\"><![CDATA[Extended]]></Column>"
            "</Columns>");
}

TEST(QDXMergeFieldsTest, ColumnsTakeTheListNamedByTheirAttributeAndTolerateBadWidths) {
  TQDXMergeFields fields;
  const TQDXMergeField& field = addField(
      fields,
      u"MERGEFIELD \"T\" <QDXMergeField name=\"QDXSPECIAL_SQL\" calculated=\"false\" "
      u"formatType=\"0\" formatString=\"\"><Parameters><Parameter name=\"Columns\"><Columns "
      u"multiCurrency=\"TRUE\"><Column width=\"abc\" alignment=\"9\">One</Column><Column "
      u"formatType=\"5\" formatString=\"%m\"><![CDATA[Two]]></Column><Column "
      u"width=\"1,5\"/></Columns></Parameter></Parameters></QDXMergeField>");
  EXPECT_EQ(field.Columns, nullptr);
  ASSERT_NE(field.Columns_MC, nullptr);
  const TTableColumns& columns = *field.Columns_MC;
  ASSERT_EQ(columns.Count(), 3);
  EXPECT_DOUBLE_EQ(columns.GetItem(0).Width, 1.0);
  EXPECT_EQ(columns.GetItem(0).Alignment, caDefault);
  EXPECT_EQ(asUtf8(columns.GetItem(0).Caption), "One");
  EXPECT_DOUBLE_EQ(columns.GetItem(1).Width, 1.0);
  EXPECT_EQ(columns.GetItem(1).FormatType, ftCurrency);
  EXPECT_EQ(asUtf8(columns.GetItem(1).FormatString), "%m");
  EXPECT_EQ(columns.GetItem(1).Position, 1);
  EXPECT_DOUBLE_EQ(columns.GetItem(2).Width, 1.5);
}

TEST(QDXMergeFieldsTest, WidthsAreWrittenWithAPointInEveryLocale) {
  const auto saved = *currentFormatSettings();
  setFormatSettings(formatSettingsForLocale("de_DE"));
  TTableColumns columns;
  TTableColumn& wide = columns.Add();
  wide.Width = 1.5;
  wide.Position = 2;
  TTableColumn& narrow = columns.Add();
  narrow.Width = 0.25;
  narrow.Caption = u"x]]>y";
  narrow.FormatString = u"\"#,##0\"";
  const WideString xml = columns.GetXML();
  setFormatSettings(saved);
  EXPECT_EQ(asUtf8(xml),
            "<Columns multiCurrency=\"false\"><Column width=\"0.25\" alignment=\"0\" "
            "formatType=\"0\" formatString=\"&quot;#,##0&quot;\"><![CDATA[x]]]]><![CDATA[>y]]>"
            "</Column><Column width=\"1.50\" alignment=\"0\" formatType=\"0\" formatString=\"\">"
            "<![CDATA[]]></Column></Columns>");
  TTableColumns back;
  back.LoadFromXML(xml);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(asUtf8(back.GetItem(0).Caption), "x]]>y");
  EXPECT_EQ(asUtf8(back.GetItem(0).FormatString), "\"#,##0\"");
  EXPECT_DOUBLE_EQ(back.GetItem(1).Width, 1.5);
}

TEST(QDXMergeFieldsTest, ReadingErrorsNameTheField) {
  struct Case {
    const char16_t* code;
    const char* message;
  } cases[] = {
      {u"MERGEFIELD \"X\" no xml here", "An invalid merge field was encountered."},
      {u"MERGEFIELD \"X\" <QDXMergeField name=\"A\" calculated=\"false\" formatType=\"0\" "
       u"formatString=\"\"",
       "There was an XML parse error in TQDXMergeFields.ReadField()"},
      {u"MERGEFIELD \"Contact_X\" <QDXMergeField calculated=\"false\" formatType=\"0\" "
       u"formatString=\"\"/>",
       "The name attribute was missing from the merge field XML for the \"Contact_X\" field."},
      {u"MERGEFIELD \"X\" <QDXMergeField name=\"A\" formatType=\"0\" formatString=\"\"/>",
       "The calculated attribute was missing from the merge field XML for the \"X\" field."},
      {u"MERGEFIELD \"X\" <QDXMergeField name=\"A\" calculated=\"false\" formatString=\"\"/>",
       "The formatType attribute was missing from the merge field XML for the \"X\" field."},
      {u"MERGEFIELD \"X\" <QDXMergeField name=\"A\" calculated=\"false\" formatType=\"0\"/>",
       "The formatString attribute was missing from the merge field XML for the \"X\" field."},
      {u"MERGEFIELD \"X\" <QDXMergeField name=\"A\" calculated=\"false\" formatType=\"0\" "
       u"formatString=\"\"><Parameters><Parameter>1</Parameter></Parameters></QDXMergeField>",
       "The name attribute was missing from the merge field XML for a parameter of the \"X\" "
       "field."},
      {u"MERGEFIELD \"X\" <QDXMergeField name=\"A\" calculated=\"false\" formatType=\"0\" "
       u"formatString=\"\"><Parameters><Parameter name=\"Columns\"><Columns/></Parameter>"
       u"</Parameters></QDXMergeField>",
       "The multiCurrency attribute was missing from the merge field XML for a column of the "
       "\"X\" field."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TQDXMergeFields fields;
    try {
      addField(fields, c.code);
      ADD_FAILURE() << "no error";
    } catch (const EQDXMergeFieldsError& e) {
      EXPECT_EQ(e.message().rfind(c.message, 0), 0u) << e.message();
    }
    // The field stays in the list, read as far as reading got.
    EXPECT_EQ(fields.Count(), 1);
  }
}

TEST(QDXMergeFieldsTest, VersionsSourcesAndNewFlagsAreReadAsDocumented) {
  struct Case {
    const char16_t* attributes;
    int major, minor;
    const char* source;
    bool isNew;
  } cases[] = {
      {u"", -1, -1, "CONTACT", false},
      {u" version=\"\"", 0, 0, "CONTACT", false},
      {u" version=\"7\" new=\"TRUE\"", 7, 0, "CONTACT", true},
      {u" version=\"x.3\" source=\"QDXSPECIAL\" new=\"no\"", 0, 3, "QDXSPECIAL", false},
  };
  for (const Case& c : cases) {
    TQDXMergeFields fields;
    const TQDXMergeField& field =
        addField(fields,
                 u"MERGEFIELD \"contact_City\" <QDXMergeField name=\"City\" "
                 u"calculated=\"false\" formatType=\"x\" formatString=\"\"" +
                     WideString(c.attributes) + u"/>");
    EXPECT_EQ(field.MajorVersion, c.major);
    EXPECT_EQ(field.MinorVersion, c.minor);
    EXPECT_EQ(asUtf8(field.Source), c.source);
    EXPECT_EQ(field.New, c.isNew);
    EXPECT_EQ(field.Modified, c.isNew);
    EXPECT_EQ(field.FormatType, ftNone);
  }
}

TEST(QDXMergeFieldsTest, WritingChecksTheParametersOfTheType) {
  TQDXMergeField signature;
  signature.Type_ = ftOutlookSignature;
  signature.Name = u"OUTLOOK_SIGNATURE";
  EXPECT_EQ(signature.ComposeCodeText().find(u"<Parameters>"), WideString::npos);
  signature.Parameters.Add(u"X", u"1");
  EXPECT_THROW(signature.ComposeCodeText(), EQDXMergeFieldsError);

  TQDXMergeField regular;
  EXPECT_THROW(regular.ComposeCodeText(), EQDXMergeFieldsError);

  // A product table keeps its parameters as they are and carries no joins.
  TQDXMergeField product;
  product.Type_ = ftSpecialOppProductTable;
  product.Parameters.Add(u"TableFormat", u"0");
  product.JoinXML = u"<Join/>";
  const WideString code = product.ComposeCodeText();
  EXPECT_EQ(code.find(u"FieldParams"), WideString::npos);
  EXPECT_EQ(code.find(u"<Join"), WideString::npos);
}

// Codes come from documents anybody may have written: entities are not expanded,
// deep nesting does not exhaust the stack, and a field is either read or refused.
TEST(QDXMergeFieldsTest, HostileCodesAreReadLiterallyOrRefused) {
  TQDXMergeFields fields;
  const TQDXMergeField& entity = addField(
      fields,
      u"MERGEFIELD \"X\" <!DOCTYPE QDXMergeField [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
      u"\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><QDXMergeField name=\"A\" calculated=\"false\" "
      u"formatType=\"0\" formatString=\"&b;\"/>");
  EXPECT_LT(entity.FormatString.size(), 10u);

  WideString nested;
  for (int i = 0; i < 20000; ++i) nested += u"<Join type=\"inner\"><From field=\"A\"/>";
  for (int i = 0; i < 20000; ++i) nested += u"</Join>";
  try {
    const TQDXMergeField& deep =
        addField(fields,
                 u"MERGEFIELD \"X\" <QDXMergeField name=\"A\" calculated=\"false\" "
                 u"formatType=\"0\" formatString=\"\">" +
                     nested + u"</QDXMergeField>");
    EXPECT_TRUE(deep.JoinXML.starts_with(u"<Join type=\"inner\"><From field=\"A\""));
  } catch (const EQDXMergeFieldsError&) {
    // refusing is as good as reading
  }
}

TEST(QDXMergeFieldsTest, FieldsAreSavedAsUtf16FilesNamedAfterTheirCaptions) {
  TQDXMergeFields fields;
  addField(fields,
           u"MERGEFIELD \"a/b:..\\c?\" <QDXMergeField name=\"A\" calculated=\"false\" "
           u"formatType=\"0\" formatString=\"\"/>");
  addField(fields,
           u"<?xml version=\"1.0\" encoding=\"utf-16\" ?><QDXMergeField name=\"B\" "
           u"calculated=\"false\" formatType=\"0\" formatString=\"\"/>");
  addField(fields,
           u"MERGEFIELD \"Gone\" <QDXMergeField name=\"C\" calculated=\"false\" "
           u"formatType=\"0\" formatString=\"\"/>")
      .MarkedForDeletion = true;
  const auto folder = test::makeTempDir("fx");
  fields.SaveFieldsXML(folder);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Field1.xml", "a b .. c.xml"}));
  auto decoded = [&](const char* name) {
    const std::string bytes = test::readFile(folder / name);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::u16string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                    static_cast<unsigned char>(bytes[i + 1]) << 8);
    return text;
  };
  EXPECT_EQ(asUtf8(decoded("a b .. c.xml")),
            "<?xml version=\"1.0\" encoding=\"utf-16\" ?><QDXMergeField name=\"A\" "
            "calculated=\"false\" formatType=\"0\" formatString=\"\"/>\r\n");
  // One declaration, whatever the code held.
  const std::u16string other = decoded("Field1.xml");
  EXPECT_EQ(other.find(u"<?xml"), 0u);
  EXPECT_EQ(other.find(u"<?xml", 1), std::u16string::npos);
}

TEST(QDXMergeFieldsTest, IdentifiersKeepGrowingAfterClear) {
  TQDXMergeFields fields;
  const WideString code =
      u"MERGEFIELD \"A\" <QDXMergeField name=\"QDXSPECIAL_SQL\" calculated=\"false\" "
      u"formatType=\"0\" formatString=\"\"/>";
  addField(fields, code);
  addField(fields, code);
  fields.Clear();
  EXPECT_EQ(asUtf8(addField(fields, code).GetIdentifier()), "$QDXSPECIAL_BEGIN$3$QDXSPECIAL_END$");
}

}  // namespace
}  // namespace qdx
