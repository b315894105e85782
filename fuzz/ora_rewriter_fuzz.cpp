// The data layer's SQL front end takes any text an operator may type: the
// script splitter, the dialect rewriter and the DDL mapping either accept it
// or raise EOraError; nothing else may escape, crash or run away.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ora/OraDialect.h"
#include "platform/ora/OraSession.h"

namespace {

void TryTranslate(std::string_view sql) {
  for (auto target : {tarv::ora::SqlTarget::Embedded, tarv::ora::SqlTarget::Server}) {
    try {
      tarv::ora::TranslatedSql t = tarv::ora::Translate(sql, target);
      for (size_t i = 0; i < t.params.size(); ++i)
        if (tarv::ora::FindParam(t, t.params[i]) < 0) abort();  // every name finds itself
    } catch (const EOraError&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const tarv::ora::ScriptStatement& st : tarv::ora::SplitScript(text)) {
    if (st.line < 1) abort();
    TryTranslate(st.sql);
  }
  TryTranslate(text);
  // One engine's form of each trigger pair: never more statements than all.
  const size_t all = tarv::ora::SplitScript(text).size();
  for (auto target : {tarv::ora::SqlTarget::Embedded, tarv::ora::SqlTarget::Server})
    if (tarv::ora::SplitScript(text, target).size() > all) abort();
  try {
    tarv::ora::InsertColumnDefinition(text, "X NUMBER(10)");
  } catch (const EOraError&) {
  }
  return 0;
}
