#pragma once
// JSON text for reports and files. Texts that reach JSON can hold bytes that are not UTF-8 (a path, a
// line of an input script, a name inside a data file); nlohmann's dump throws on them, which would
// lose the whole report, so here each such byte becomes U+FFFD and the rest is kept.
#include <string>

#include <nlohmann/json.hpp>

namespace sb {

// `indent` as nlohmann's dump: -1 for one line.
template <class Json>
std::string jsonText(const Json& doc, int indent = -1) {
    return doc.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace sb
