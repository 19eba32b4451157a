// qdx::ado::Command with its typed Parameters: a command text run on a
// connection with every value bound, never spliced into the text. Markers are
// "?" (by position) or ":NAME" (by the parameter's name). One thread at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ado/ado_defs.h"
#include "platform/ado/provider.h"
#include "platform/com/variant.h"

namespace qdx::ado {

class Connection;
class Recordset;

class Parameter {
 public:
  Parameter() = default;
  Parameter(std::u16string name, DataTypeEnum type, ParameterDirectionEnum direction, long size,
            Variant value)
      : Name(std::move(name)),
        Type(type),
        Direction(direction),
        Size(size),
        Value(std::move(value)) {}

  std::u16string Name;
  DataTypeEnum Type = adVariant;
  ParameterDirectionEnum Direction = adParamInput;
  long Size = 0;
  int Precision = 0;
  int NumericScale = 0;
  Variant Value;
};

class Parameters {
 public:
  long Count() const { return static_cast<long>(m_items.size()); }
  Parameter& Item(long index);
  Parameter& Item(std::u16string_view name);
  void Append(Parameter p) { m_items.push_back(std::move(p)); }
  void Delete(long index);
  void Clear() { m_items.clear(); }
  auto begin() { return m_items.begin(); }
  auto end() { return m_items.end(); }
  auto begin() const { return m_items.begin(); }
  auto end() const { return m_items.end(); }

 private:
  std::vector<Parameter> m_items;
};

class Command {
 public:
  std::shared_ptr<Connection> ActiveConnection;
  std::u16string CommandText;
  CommandTypeEnum CommandType = adCmdText;
  bool Prepared = false;
  long CommandTimeout = 30;

  Parameters& parameters() { return m_parameters; }
  const Parameters& parameters() const { return m_parameters; }
  Parameter CreateParameter(std::u16string name = {}, DataTypeEnum type = adEmpty,
                            ParameterDirectionEnum direction = adParamInput, long size = 0,
                            Variant value = Variant()) const {
    return Parameter(std::move(name), type, direction, size, std::move(value));
  }
  // Makes one input parameter per marker of the command text (Parameters.Refresh).
  void Refresh();

  // Runs the command. values, when given, replace the parameter values in order.
  // Statements with rows give an open, client-side, static, read-only record set.
  std::shared_ptr<Recordset> Execute(long* recordsAffected = nullptr,
                                     const std::vector<Variant>* values = nullptr,
                                     long options = adOptionUnspecified);

  // The parameters as bound values (the provider's form). Internal to the layer.
  std::vector<BoundValue> boundValues(const std::vector<Variant>* values = nullptr) const;

 private:
  Parameters m_parameters;
  // The command text in the provider's encoding, kept while the text is unchanged:
  // a prepared command runs many times with the same text.
  std::u16string m_encodedFrom;
  std::string m_encoded;
};

// VARIANT <-> provider value conversions, shared with the record set.
DbValue toDbValue(const VARIANT& v);
Variant toVariant(const DbValue& v, DataTypeEnum type);

}  // namespace qdx::ado
