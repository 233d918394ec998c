// The lines of an HTTP/1.1 response head as the client reads them (RFC 9112
// sections 2.2, 4, 5 and 6): what a status line and a field line must be,
// and whether the fields frame a body soundly. libcurl reads the same lines
// more leniently (a blank before a field's colon, a bare CR inside a line,
// a line that is no field, a coding it does not decode); the client holds
// each line to these rules and takes a head that breaks one as invalid.
// What libcurl does before a line reaches the client stays libcurl's: a
// line that begins with NUL and arrives cut loses what came before the cut
// (libcurl frames the body by the same shortened line).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/vxHttpFields.h"

namespace vxHttpResponseHead {

// A line as received without its end: the LF and a CR before it. Nullopt
// when the line holds any other CR (a bare CR, RFC 9112 section 2.2).
std::optional<std::string_view> Content(std::string_view Line);

// A status line "HTTP/1.1 200 Reason" (without its end): HTTP/1.1 or
// HTTP/1.0 (libcurl speaks no other version here), one or more blanks, three digits of which the first is not
// 0, then the end or blanks and the reason, which holds only field value
// characters (no control byte but HTAB). Code 0 when the line is none.
struct TStatusLine {
  int32_t Code = 0;
  int32_t Minor = 0;  // of the version: 0 for HTTP/1.0
  std::string_view Reason;
};
TStatusLine ReadStatusLine(std::string_view Line);

// A field line (without its end): a token, a colon with no blank before
// it, the value with the blanks around it dropped, of field value
// characters only. False with Problem set when the line is none.
bool ReadFieldLine(std::string_view Line, THttpHeaderField& Field, std::string& Problem);

// Whether a line (without its end) continues the field before it (an
// obsolete line folding).
inline bool IsContinuation(std::string_view Line) {
  return !Line.empty() && (Line.front() == ' ' || Line.front() == '\t');
}
// Adds a continuation line to the value of Previous as one blank and the
// line's text. False with Problem set when the line holds what no value
// may, or when Previous frames the body (Content-Length,
// Transfer-Encoding): libcurl frames by the first line alone.
bool ReadContinuation(std::string_view Line, THttpHeaderField& Previous, std::string& Problem);

// Why the fields of a response whose body follows them do not frame it
// soundly; empty when they do: Transfer-Encoding must be "chunked" alone,
// not beside Content-Length, nor in an HTTP/1.0 response; Content-Length
// one valid number (see vxHttpFields::ContentLength).
std::string FramingProblem(const THttpHeaderFields& Fields, bool Http10);

// Received text as an error message may show it: at most 60 bytes, each
// byte that is no visible ASCII character as \xNN.
std::string Shown(std::string_view Text);

}  // namespace vxHttpResponseHead
