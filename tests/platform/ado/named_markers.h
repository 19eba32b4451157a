// Cases both providers must answer alike: a named marker takes the value of its own
// name, or an unnamed value at its position, never a value named for another marker.
// Runs against a PERSON table holding P1 Abbot, P2 Baker and P3 Cole.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ado/ado_error.h"
#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"

namespace qdx::test {

inline void expectNamedMarkersTakeOnlyTheirOwnValues(const ado::ConnectionPtr& connection) {
  using namespace qdx::ado;
  struct Value {
    const char16_t* name;
    const char16_t* value;
  };
  struct Case {
    const char* what;
    const char16_t* sql;
    std::vector<Value> values;
    const char16_t* found;  // nullptr: the command must fail for a missing value
  };
  const Case cases[] = {
      {"a value named otherwise",
       u"SELECT LASTNAME FROM PERSON WHERE LASTNAME = :FOO",
       {{u"NAME", u"Abbot"}},
       nullptr},
      {"the one unmatched marker beside a matched one",
       u"SELECT LASTNAME FROM PERSON WHERE LASTNAME = :FOO OR PERSONID = :ID",
       {{u"ID", u"P2"}, {u"NAME", u"Abbot"}},
       nullptr},
      {"unnamed values bind in order",
       u"SELECT LASTNAME FROM PERSON WHERE LASTNAME = :FOO",
       {{u"", u"Cole"}},
       u"Cole"},
      {"an unnamed value beside a named one",
       u"SELECT LASTNAME FROM PERSON WHERE LASTNAME = :FOO OR PERSONID = :ID",
       {{u"", u"Abbot"}, {u"ID", u"P1"}},
       u"Abbot"},
      {"names match without their mark and case",
       u"SELECT LASTNAME FROM PERSON WHERE PERSONID = :Id",
       {{u"@ID", u"P2"}},
       u"Baker"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Command cmd;
    cmd.ActiveConnection = connection;
    cmd.CommandText = c.sql;
    for (const Value& v : c.values)
      cmd.parameters().Append(
          cmd.CreateParameter(v.name, adVarChar, adParamInput, 32, Variant(v.value)));
    if (!c.found) {
      try {
        cmd.Execute();
        ADD_FAILURE() << "a value of another name was bound";
      } catch (const AdoError& e) {
        EXPECT_EQ(e.hr(), DB_E_PARAMNOTOPTIONAL);
      }
      continue;
    }
    auto rs = cmd.Execute();
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->field(u"LASTNAME").Value().toString(), c.found);
  }
}

}  // namespace qdx::test
