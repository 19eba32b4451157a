#include "platform/ado/ado_query.h"

#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/base/exception.h"
#include "platform/vcl/filer.h"

namespace qdx {

using vcl::TClassInfo;
namespace prop = vcl::prop;

namespace {

constexpr char kMissingConnection[] = "Missing Connection or ConnectionString";
constexpr char kDataSetOpen[] = "Cannot perform this operation on an open dataset";

// A value as the component stream carries variants: its own tag per kind.
void writeVariant(vcl::TWriter& writer, const Variant& value) {
  switch (value.type()) {
    case VT_EMPTY:
      writer.writeIdent("nil");
      break;
    case VT_NULL:
      writer.writeIdent("Null");
      break;
    case VT_BOOL:
      writer.writeBoolean(value.toBool());
      break;
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_INT:
      writer.writeInteger(value.toInt32());
      break;
    case VT_UI4:
    case VT_UINT:
    case VT_I8:
      writer.writeInteger(value.as(VT_I8).llVal);
      break;
    case VT_R4:
    case VT_R8:
    case VT_DECIMAL:
      writer.writeDouble(value.toDouble());
      break;
    case VT_CY:
      writer.writeCurrency(value.toCurrency().int64);
      break;
    case VT_DATE:
      writer.writeDate(value.toDate());
      break;
    default:
      writer.writeWideString(value.toString());
  }
}

Variant readVariant(vcl::TReader& reader) {
  using vcl::TValueType;
  switch (reader.nextValue()) {
    case TValueType::vaNil:
      reader.readValue();
      return Variant();
    case TValueType::vaNull:
      reader.readValue();
      return Variant::null();
    case TValueType::vaFalse:
    case TValueType::vaTrue:
      return Variant(reader.readBoolean());
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
      return Variant(static_cast<int>(reader.readInteger()));
    case TValueType::vaInt64:
      return Variant(static_cast<LONGLONG>(reader.readInt64()));
    case TValueType::vaExtended:
    case TValueType::vaDouble:
    case TValueType::vaSingle:
      return Variant(reader.readFloat());
    case TValueType::vaCurrency: {
      CY cy;
      cy.int64 = reader.readCurrency();
      return Variant(cy);
    }
    case TValueType::vaDate:
      return Variant::fromDate(reader.readDate());
    default:
      return Variant(reader.readWideString());
  }
}

const vcl::TEnumInfo& commandTypeInfo() {
  static const vcl::TEnumInfo info{
      "TCommandType",
      {"cmdUnknown", "cmdText", "cmdTable", "cmdStoredProc", "cmdFile", "cmdTableDirect"}};
  return info;
}

}  // namespace

// ---- parameters

const TClassInfo& TParameter::staticClass() {
  static const TClassInfo info("TParameter", &vcl::TCollectionItem::staticClass(),
                               vcl::createInstance<TParameter>,
                               {prop::wideString("Name", prop::field(&TParameter::Name)),
                                prop::integer("DataType", prop::field(&TParameter::DataType),
                                              static_cast<std::int32_t>(ado::adVariant)),
                                prop::integer("Size", prop::field(&TParameter::Size), 0)});
  return info;
}

void TParameter::assign(const vcl::TPersistent& source) {
  if (auto* p = dynamic_cast<const TParameter*>(&source)) {
    Name = p->Name;
    DataType = p->DataType;
    Size = p->Size;
    Value = p->Value;
    return;
  }
  vcl::TCollectionItem::assign(source);
}

void TParameter::defineProperties(vcl::TFiler& filer) {
  vcl::TCollectionItem::defineProperties(filer);
  filer.defineProperty(
      "Value", [this](vcl::TReader& reader) { Value = readVariant(reader); },
      [this](vcl::TWriter& writer) { writeVariant(writer, Value); }, !Value.isEmpty());
}

const TClassInfo& TParameters::staticClass() {
  static const TClassInfo info("TParameters", &vcl::TCollection::staticClass(),
                               vcl::createInstance<TParameters>);
  return info;
}

TParameter& TParameters::AddText(WideStringView value) {
  TParameter& parameter = AddParameter();
  parameter.DataType = ado::adVarWChar;
  parameter.Size = static_cast<std::int32_t>(value.size());
  parameter.Value = Variant(WideString(value));
  return parameter;
}

void TParameters::appendTo(ado::Command& command) const {
  for (int i = 0; i < count(); ++i) {
    const TParameter& p = GetItem(i);
    command.parameters().Append(command.CreateParameter(
        p.Name, static_cast<ado::DataTypeEnum>(p.DataType), ado::adParamInput, p.Size, p.Value));
  }
}

TBoundValues::TBoundValues(TADOQuery& query, const std::vector<WideString>& values)
    : m_query(query) {
  m_query.Parameters.clear();
  for (const WideString& value : values) m_query.Parameters.AddText(value);
}

// ---- command

const TClassInfo& TADOCommand::staticClass() {
  static const TClassInfo info(
      "TADOCommand", &vcl::TComponent::staticClass(), vcl::createInstance<TADOCommand>,
      {prop::wideString("CommandText", prop::field(&TADOCommand::CommandText)),
       prop::enumeration("CommandType", commandTypeInfo(), prop::field(&TADOCommand::CommandType),
                         cmdText),
       prop::object("Parameters", &TADOCommand::Parameters)});
  return info;
}

void RegisterADOCommandClasses() {
  vcl::RegisterClass(TADOCommand::staticClass());
  vcl::RegisterClass(TParameter::staticClass());
  vcl::RegisterClass(TParameters::staticClass());
}

// ---- query

const TClassInfo& TADOQuery::staticClass() {
  static const TClassInfo info("TADOQuery", &vcl::TComponent::staticClass(),
                               vcl::createInstance<TADOQuery>);
  return info;
}

WideString TADOQuery::SQLText() const {
  WideString text;
  for (std::size_t i = 0; i < SQL.size(); ++i) {
    if (i > 0) text += u"\r\n";
    text += SQL[i];
  }
  return text;
}

void TADOQuery::SetRecordset(ado::RecordsetPtr recordset) {
  if (m_active) throw Exception(kDataSetOpen);
  m_recordset = std::move(recordset);
}

void TADOQuery::Open() {
  if (m_active) return;
  if (!m_recordset) {
    if (!Connection || Connection->State() != ado::adStateOpen) throw Exception(kMissingConnection);
    ado::Command command;
    command.ActiveConnection = Connection;
    command.CommandText = SQLText();
    command.CommandType = ado::adCmdText;
    command.Prepared = Prepared;
    Parameters.appendTo(command);
    auto rs = ado::Recordset::create();
    rs->putCursorLocation(CursorLocation);
    rs->Open(command, CursorType, LockType);
    m_recordset = std::move(rs);
  }
  m_active = true;
}

}  // namespace qdx
