// The SQL text scanner of the components and the parameter list.
#include "platform/ora/DataSet.h"

#include <gtest/gtest.h>

#include "platform/ora/OraDialect.h"

namespace sqltext = tarv::ora::sqltext;
using Names = std::vector<std::string>;

namespace {

// One statement with the parameter names expected from it, in order of first appearance. Both
// tests below run over the same table.
struct ParamCase {
  const char* sql;
  Names expected;
};

// Names are matched without regard to case and the first spelling is kept, so :A followed by :a
// yields just "A". Colons inside quotes or comments and the double colon of a cast start no
// parameter. In the second case the line comment ends at the newline, so :v after it is still
// found.
const ParamCase kParamCases[] = {
    {"select * from t where a = :A and b = :b and c = :a", {"A", "b"}},
    {"select ':x', \"q:y\" from t where c = :y -- :z\n and d = /* :w */ :v", {"y", "v"}},
    {"select 'it''s :no' from t where c=:ok", {"ok"}},
    {"select a::text from t where b = :p", {"p"}},
    {"update t set x = :x1, y=:x_2 where NaglDokStacjaID =:NaglDokStacjaID", {"x1", "x_2", "NaglDokStacjaID"}},
    {"insert into t (id) values (:ID) returning ID into :ID", {"ID"}},
    {"select * from t where d = :data$1 and e = :e#", {"data$1", "e#"}},
    {"select * from t where a = :Żółw", {"Żółw"}},
    {"select '--', :after from t", {"after"}},
};

}  // namespace

TEST(SqlTextTest, ParametersAreTheNamesOutsideLiteralsAndComments) {
  for (const ParamCase& c : kParamCases) EXPECT_EQ(sqltext::ParamNames(c.sql), c.expected) << c.sql;
}

// The components collect parameters before the engine prepares a statement;
// both must see the same names.
TEST(SqlTextTest, ParameterScanAgreesWithTheEngine) {
  for (const ParamCase& c : kParamCases) {
    if (std::string(c.sql).find("returning") != std::string::npos) continue;  // the engine adds outputs
    EXPECT_EQ(sqltext::ParamNames(c.sql), tarv::ora::Translate(c.sql).params) << c.sql;
  }
}

TEST(SqlTextTest, MacrosAreExpandedOutsideLiteralsOnly) {
  // Holds two real macros, one inside a literal and a doubled ampersand; the last two must come
  // through untouched.
  std::string sql = "select * from t where a = 1 &Data and s = '&Data' &&x &Order";
  EXPECT_EQ(sqltext::MacroNames(sql), (Names{"Data", "Order"}));
  std::string out = sqltext::ExpandMacros(sql, [](const std::string& name) {
    // Any name other than Data gets the order clause, so a wrongly expanded &&x would show up in
    // the result.
    return name == "Data" ? std::string("and b > :Data") : std::string("order by a");
  });
  EXPECT_EQ(out, "select * from t where a = 1 and b > :Data and s = '&Data' &&x order by a");
}

TEST(SqlTextTest, FirstTableOfTheOutermostSelect) {
  // An empty result means that there is no table to name: the outermost select reads from a
  // subquery, or the statement is no select. A from inside parentheses, as in extract(year from
  // d), is passed over, and a schema prefix is kept.
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT K.*, nvl(K.CentralaID,0) x FROM Kontrahent K WHERE ID = :KID", "Kontrahent"},
      {"select P.* from RapSprzPoz P, RapSprzNagl N where N.StacjaID = :StacjaID", "RapSprzPoz"},
      {"select extract(year from d) y from\n  tarv.Rabaty where 1=1", "tarv.Rabaty"},
      {"select * from (select a from t union select a from u) order by a", ""},
      {"with c as (select * from x) select * from c", "c"},
      {"update t set a = 1", ""},
  };
  for (const auto& [sql, table] : cases) EXPECT_EQ(sqltext::FirstTable(sql), table) << sql;
}

TEST(SqlTextTest, ConditionOfTheOutermostSelectIsReplaced) {
  struct Case {
    // Only the where of the outermost select counts. One inside a subquery stays as it is, and the
    // words order by within a literal do not end the condition.
    const char* sql;
    const char* deleted;
    // The old condition is put in parentheses because AND binds tighter than OR: without them, a =
    // 1 or b = 2 AND x = :x would let rows with a = 1 past the new condition.
    const char* added;  // AddWhere("x = :x") on the original
  };
  const Case cases[] = {
      {"SELECT K.* FROM KontrahentAkt K where DataH > :Data order by DataH",
       "SELECT K.* FROM KontrahentAkt K order by DataH",
       "SELECT K.* FROM KontrahentAkt K where (DataH > :Data) AND (x = :x) order by DataH"},
      {"select * from t where a = 1 or b = 2", "select * from t",
       "select * from t where (a = 1 or b = 2) AND (x = :x)"},
      {"select * from t where y in (select y from u where z = 1) order by y", "select * from t order by y",
       "select * from t where (y in (select y from u where z = 1)) AND (x = :x) order by y"},
      {"select * from (select a from t where a = 1 union select a from u) order by a",
       "select * from (select a from t where a = 1 union select a from u) order by a",
       "select * from (select a from t where a = 1 union select a from u) WHERE (x = :x) order by a"},
      {"select * from t where s = 'order by' order by s", "select * from t order by s",
       "select * from t where (s = 'order by') AND (x = :x) order by s"},
      {"select * from t", "select * from t", "select * from t WHERE (x = :x)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sqltext::DeleteWhere(c.sql), c.deleted) << c.sql;
    EXPECT_EQ(sqltext::AddWhere(c.sql, "x = :x"), c.added) << c.sql;
  }
  // A statement that is not a select is refused with an exception and not returned unchanged.
  EXPECT_THROW(sqltext::AddWhere("update t set a = 1", "b = 2"), Exception);
}

TEST(ParamsTest, RebuildKeepsTheValuesOfSurvivingNames) {
  TParams params;
  params.Rebuild({"ID", "Name"});
  TParam* id = params.ParamByName("id");
  id->SetAsInteger(7);
  params.ParamByName("NAME")->SetAsString("x");
  // "Id" matches the earlier "ID" despite the case, so its object and the value 7 survive. "Name"
  // is not in the new list and goes, while "Data" is new and takes the first place.
  params.Rebuild({"Data", "Id"});
  ASSERT_EQ(params.Count(), 2);
  EXPECT_EQ(params[0]->Name(), "Data");
  EXPECT_EQ(params.FindParam("ID"), id) << "the surviving parameter keeps its object";
  EXPECT_EQ(id->AsInteger(), 7);
  // FindParam answers nullptr for an unknown name, where ParamByName raises an exception.
  EXPECT_EQ(params.FindParam("Name"), nullptr);
  try {
    params.ParamByName("Missing");
    // Reached only if nothing was thrown; without it the test would pass with no exception at all.
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Parameter 'Missing' not found");
  }
}

TEST(ParamsTest, TypedSettersBindTheServerForm) {
  TParam p("P");
  p.SetAsString("");
  EXPECT_TRUE(p.IsNull()) << "the empty string is NULL";
  p.SetAsBoolean(true);
  EXPECT_EQ(std::get<int64_t>(p.Value().v), 1);
  p.SetAsBoolean(false);
  EXPECT_EQ(std::get<int64_t>(p.Value().v), 0);
  // Dates are bound in whole seconds, to the nearest one.
  p.SetAsDateTime(EncodeDateTime(2025, 3, 1, 10, 20, 30, 600));
  EXPECT_EQ(p.AsDateTime(), EncodeDateTime(2025, 3, 1, 10, 20, 31, 0));
  p.SetAsDateTime(EncodeDateTime(2025, 3, 1, 10, 20, 30, 400));
  EXPECT_EQ(p.AsDateTime(), EncodeDateTime(2025, 3, 1, 10, 20, 30, 0));
  p.SetAsCurrency(Currency::FromRaw(123456));
  EXPECT_EQ(p.AsCurrency(), Currency::FromRaw(123456));
  EXPECT_EQ(p.DataType(), TFieldType::ftCurrency);
  // Text is converted when it is read as a number, so "abc" below can be stored and fails only in
  // AsInteger.
  p.SetValue(OraValue::Text("12"));
  EXPECT_EQ(p.AsInteger(), 12);
  p.SetValue(OraValue::Text("abc"));
  EXPECT_THROW(p.AsInteger(), EConvertError);
  // 2^40 is about 1.1 million million, far above the 32-bit limit of 2147483647. AsInteger throws
  // here and does not cut the value, which AsLargeInt still returns whole.
  p.SetAsLargeInt(int64_t{1} << 40);
  EXPECT_THROW(p.AsInteger(), EConvertError) << "beyond 32 bits";
  EXPECT_EQ(p.AsLargeInt(), int64_t{1} << 40);
  p.Clear();
  EXPECT_TRUE(p.IsNull());
  // A null parameter reads as the empty string or as 0, so only IsNull can tell it from a real
  // zero.
  EXPECT_EQ(p.AsString(), "");
  EXPECT_EQ(p.AsInteger(), 0);
}
