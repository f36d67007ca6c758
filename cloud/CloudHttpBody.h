// CloudHttpBody: a request body as the service takes it in, whatever its Content-Encoding, and
// the depth check that keeps a parsed body from ever nesting deeper than the code that copies and
// destroys it can follow. Both work on bounded memory: an inflated body stops growing the moment
// it passes its limit, so a small gzip bomb costs at most the limit, never what it would become.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace swerve::cloud {

struct DecodedBody {
    enum class Outcome { Ok, TooLarge, BadEncoding, UnknownEncoding };
    Outcome outcome = Outcome::Ok;
    std::string text;
};

// encoding: the request's Content-Encoding ("", "identity", "gzip", "x-gzip" or "deflate"; any
// other, or more than one layer, is UnknownEncoding). limit: the most bytes the decoded body may
// hold. A stream that is cut short or carries bytes after its end is BadEncoding.
DecodedBody DecodeBody(std::string_view encoding, std::string raw, size_t limit);

// Whether no array or object in text opens more than maxDepth levels deep. A single pass that
// skips strings, without recursion and without building anything; it says nothing else about
// whether text is JSON (the parser that runs after it does).
bool JsonDepthWithin(std::string_view text, int maxDepth);

}  // namespace swerve::cloud
