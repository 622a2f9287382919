#pragma once
// The text of a message the page posts, read whole, with one rule for what UTF-8 cannot hold: every
// lone surrogate (a JavaScript string may hold one anywhere) reads as U+FFFD, the replacement character.
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

namespace qv {

// The message's text, lone surrogates replaced, whether they stand in the text or are escaped in
// it as JSON. Nothing for a value that is not text or text holding a NUL: the bridge script posts
// no such text, and no part of one is read.
//
// JavaScriptCore's own conversion to UTF-8 stops at the first lone surrogate and gives only what
// came before it (a message cut short, or nothing). So the text is taken as the JSON string that
// JSON.stringify makes of it, where lone surrogates are escapes and nothing is cut, and read back here.
std::optional<std::string> message_text(JSCValue* value);

}  // namespace qv
