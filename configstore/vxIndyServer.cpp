// TvxIndy, the server side: answers written into the server's response and
// the server's request read into the system's message objects.
#include "configstore/vxIndyServer.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "configstore/vxNet.h"
#include "core/vxAnsiStringList.h"
#include "core/vxDateTimeStamps.h"
#include "core/vxFilesZip.h"
#include "core/vxStringsReplace.h"
#include "foundation/vxVarlo.h"
#include "platform/base/vxCodePage.h"
#include "platform/files/vxZlib.h"

namespace TvxIndy {

namespace {

// Maps the caller's level to zlib's: 0 stays 0 (no compression), 1 stays 1, 2 becomes -1 (zlib's
// default), and anything else, 3 and negatives included, becomes 9.
int ZlibLevel(int32_t CompressionLevel) {
  switch (CompressionLevel) {
    case 0: return 0;
    case 1: return 1;
    case 2: return -1;
    default: return 9;
  }
}

// Strips every byte up to 32 (the space and the control bytes) from both ends, so " X-A\t" becomes
// "X-A"; incoming request header names and values go through it.
std::string_view TrimBytes(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  return text;
}

// Blanks only: a control byte at either end of an entry is refused with it,
// never dropped.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// One entry of the custom header lines as a field. The entry is one line:
// a line break followed by a blank or a tab continues it (a folded line),
// and a last CR LF or LF ends it; any other line break, like a line that
// is no "Name: Value" or a value with a control byte other than HTAB,
// raises naming the entry, since it would put fields of the entry's own
// making into the answer (a peer may end a line at any control byte).
THttpHeaderField EntryField(const std::string& Entry) {
  // refuse builds the exception with the whole entry in its text; each refusal below throws it.
  const auto refuse = [&Entry] { return Exception("the header line \"" + Entry + "\" is no \"Name: Value\" line"); };
  std::string_view text = Entry;
  // Only one final line break is dropped. "X-A: 1\r\n" becomes "X-A: 1", while "X-A: 1\r\n\r\n"
  // keeps a second break, which reaches the loop as an empty piece and is refused.
  if (text.ends_with('\n')) text.remove_suffix(text.ends_with("\r\n") ? 2 : 1);
  std::string line;
  // Each LF ends a piece. The first piece is the line; each later piece must start with a blank or
  // tab, and it is trimmed and joined on with one space, so "X-A: 1\r\n  2" gives "X-A: 1 2".
  for (size_t from = 0;;) {
    const size_t end = text.find('\n', from);
    std::string_view piece = text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
    if (piece.ends_with('\r')) piece.remove_suffix(1);
    if (from == 0)
      line = piece;
    else if (piece.starts_with(' ') || piece.starts_with('\t'))
      line += " " + std::string(TrimBlanks(piece));
    else
      throw refuse();
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  // The first colon splits name from value, so "X-Time: 10:30" gives name "X-Time" and value
  // "10:30"; both are trimmed of blanks and tabs and must pass the vxHttpFields checks.
  const size_t colon = line.find(':');
  if (colon == std::string::npos) throw refuse();
  THttpHeaderField field{std::string(TrimBlanks(std::string_view(line).substr(0, colon))),
                         std::string(TrimBlanks(std::string_view(line).substr(colon + 1)))};
  if (!vxHttpFields::IsSafeName(field.Name) || !vxHttpFields::IsSafeValue(field.Value)) throw refuse();
  return field;
}

// The file below the public folder that the document path names, or
// nothing when the path leads out of it.
std::optional<std::filesystem::path> PublicFile(const std::string& DocumentPath) {
  namespace fs = std::filesystem;
  // The first five characters are cut before decoding, so "/pub/%2e%2e/x" becomes "../x" and is
  // caught by the lexical check. A path of five characters or fewer gives an empty relative path.
  std::string relative = WideToUtf8(TvxNet::PercentDecode(DocumentPath.size() > 5 ? DocumentPath.substr(5) : ""));
  std::erase(relative, '?');
  // The "?" characters are removed after decoding, and a decoded NUL refuses the path. Leading
  // slashes are then stripped, because joining an absolute path onto root would replace root.
  if (relative.find('\0') != std::string::npos) return std::nullopt;
  while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  std::error_code error;
  // Root is canonicalised the same way as the resolved file below, so both checks compare one
  // form; if root cannot be resolved, every path is refused.
  const fs::path root = fs::weakly_canonical(fs::path(WideToUtf8(TvxVarlo::GetPubRootPath())), error);
  if (error) return std::nullopt;
  // A path is inside when its form relative to root is not empty and does not begin with "..".
  // With root /srv/pub, /srv/pub/../etc normalises to /srv/etc, which is relative "../etc" and so
  // refused.
  const auto inside = [&root](const fs::path& path) {
    const fs::path rest = path.lexically_relative(root);
    return !rest.empty() && *rest.begin() != "..";
  };
  const fs::path lexical = (root / relative).lexically_normal();
  if (!inside(lexical)) return std::nullopt;
  // Symbolic links are followed as the file would be opened; the file is
  // then opened by its own name, which must not be a link itself.
  const fs::path resolved = fs::weakly_canonical(lexical, error);
  // The link-resolved form must stay inside as well, but the lexical path is what is returned.
  if (error || !inside(resolved)) return std::nullopt;
  return lexical;
}

}  // namespace

std::string GetHTTPStatusText(int32_t HTTPCode) {
  static const std::pair<int32_t, const char*> texts[] = {
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-authoritative Information "},
      {204, "No Content"},
      {205, "Reset Content "},
      {206, "Partial Content"},
      {301, "Moved Permanently"},
      {302, "Moved Temporarily"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method not allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Request Entity Too Long"},
      {414, "Request-URI Too Long. 256 Chars max"},
      {415, "Unsupported Media Type"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway timeout"},
      {505, "HTTP version not supported"},
  };
  // A linear search of the table; any code not in it yields "Unknown".
  for (const auto& [code, text] : texts)
    if (code == HTTPCode) return text;
  return "Unknown";
}

bool SetHTTPResponse(THttpServerResponse& AResponseInfo, int32_t HTTPCode, const std::string& Content,
                     const ustring& ContentType, const ustring& Charset, bool Compress, int32_t CompressionLevel) {
  AResponseInfo.StatusCode = HTTPCode;
  AResponseInfo.ReasonPhrase = GetHTTPStatusText(HTTPCode);
  // Content-Type is set only for a non-empty ContentType; "text/html" with charset "utf-8" gives
  // "text/html; charset=utf-8".
  if (!ContentType.empty())
    AResponseInfo.SetHeader("Content-Type",
                            WideToUtf8(ContentType) + (Charset.empty() ? "" : "; charset=" + WideToUtf8(Charset)));
  if (Compress) {
    // The gzip window makes the deflate output gzip-framed, matching the Content-Encoding it is
    // sent with.
    AResponseInfo.Body = vxZlib::Deflate({Content}, ZlibLevel(CompressionLevel), vxZlib::kGzipWindow);
    AResponseInfo.SetHeader("Content-Encoding", "gzip");
  } else {
    AResponseInfo.Body = Content;
  }
  return true;
}

bool SetHTTPResponse(THttpServerResponse& AResponseInfo, int32_t HTTPCode, const std::string& Content,
                     const std::vector<std::string>& CustomHeaders, const ustring& ContentType,
                     const ustring& Charset) {
  // Entries are checked one at a time as they are added, so a refused entry raises after the
  // earlier ones are already in AResponseInfo.
  for (const std::string& entry : CustomHeaders) {
    THttpHeaderField field = EntryField(entry);
    AResponseInfo.AddHeader(std::move(field.Name), std::move(field.Value));
  }
  // Level 3 is passed but has no effect while Compress is false.
  return SetHTTPResponse(AResponseInfo, HTTPCode, Content, ContentType, Charset, false, 3);
}

bool SetHTTPResponse(const THttpServerRequest& ARequestInfo, THttpServerResponse& AResponseInfo,
                     const THttpServerContext& /*AContext*/, const ustring& FileName, int32_t Expires) {
  std::string path;
  // A non-empty FileName is used as given, with only "?" removed; the public-folder check applies
  // only to the request path.
  if (!FileName.empty()) {
    path = WideToUtf8(FileName);
    std::erase(path, '?');
  } else {
    const std::optional<std::filesystem::path> file = PublicFile(ARequestInfo.Path);
    if (!file) {
      // A refused path is answered 403 with an empty text/plain body, and false tells the caller
      // nothing was served.
      SetHTTPResponse(AResponseInfo, 403, "", u"text/plain", u"", false, 3);
      return false;
    }
    path = file->string();
  }
  AResponseInfo.SetBodyFile(path);
  AResponseInfo.StatusCode = 200;
  AResponseInfo.ReasonPhrase = GetHTTPStatusText(200);
  // The MIME type comes from the path's extension, "text/plain" when it is unknown. Expires is
  // GMTNow() plus Expires, formatted by HttpDateText.
  AResponseInfo.SetHeader("Content-Type", WideToUtf8(TvxFiles::GetMIMEType(Utf8ToWide(path), u"text/plain")));
  AResponseInfo.SetHeader("Expires", HttpDateText(TvxDateTime::GMTNow() + Expires));
  return true;
}

bool SetHTTPResponse(THttpServerResponse& AResponseInfo, const TvxHTTPResponse& AResponse) {
  // Each key is converted with WideToAnsi and its value fetched through GetHeader(key), in the
  // order Headers() gives them.
  for (const auto& [key, header] : AResponse.Headers())
    AResponseInfo.AddHeader(WideToAnsi(key), AResponse.GetHeader(key));
  return SetHTTPResponse(AResponseInfo, AResponse.Code(), AResponse.ContentText(), AResponse.ContentType(),
                         AnsiToWide(AResponse.CharSet()), false, 3);
}

std::string GetPostStreamString(const THttpServerRequest& ARequestInfo) { return ARequestInfo.Body; }

ustring GetRequestURI(const THttpServerRequest& ARequestInfo) {
  const ustring uri = AnsiToWide(ARequestInfo.Path);
  // The query is appended after "?" only when it is not empty, so a bare path comes back without a
  // trailing "?".
  return ARequestInfo.Query.empty() ? uri : uri + u"?" + AnsiToWide(ARequestInfo.Query);
}

std::unique_ptr<TvxHTTPRequest> GetHTTPRequestObject(const THttpServerRequest& ARequestInfo) {
  auto request = std::make_unique<TvxHTTPRequest>();
  request->SetCommandStr(ARequestInfo.Method);
  request->SetURIPath(ARequestInfo.Path);
  request->SetURIQueryUnparsed(ARequestInfo.Query);
  // The encoding starts as vxENC_None and is replaced below by whatever ParseUrlParams reports.
  request->SetURIQueryEncoding(vxENC_None);
  request->SetContentType(AnsiToWide(ARequestInfo.Header("Content-Type")));
  request->SetContentEncoding(AnsiToWide(ARequestInfo.Header("Content-Encoding")));
  request->SetHost(AnsiToWide(ARequestInfo.Host));
  request->SetIP(AnsiToWide(ARequestInfo.PeerAddress));
  request->SetURI(ARequestInfo.Query.empty() ? ARequestInfo.Path : ARequestInfo.Path + "?" + ARequestInfo.Query);

  request->URIPathSegments().Clear();
  // The paths "/" and "" give no segments. "/a/b%20c/" loses its outer slashes and splits into "a"
  // and "b%20c", and each piece is decoded after the split to give "a" and "b c", so an encoded
  // slash stays inside its segment.
  if (ARequestInfo.Path.size() > 1) {
    std::string path = ARequestInfo.Path;
    if (path.front() == '/') path.erase(0, 1);
    if (!path.empty() && path.back() == '/') path.pop_back();
    TAnsiStringList pieces;
    if (!path.empty()) TvxStrings::SplitString(path, "/", pieces);
    for (int32_t i = 0; i < pieces.Count(); ++i) request->URIPathSegments().Add(TvxNet::PercentDecode(pieces[i]));
  }

  request->SetContentText(ARequestInfo.Body);
  // Header names and values are trimmed of bytes up to 32, and a name that is empty after trimming
  // is skipped.
  for (const THttpHeaderField& field : ARequestInfo.Headers) {
    const std::string_view name = TrimBytes(field.Name);
    if (name.empty()) continue;
    request->SetHeader(AnsiToWide(name), std::string(TrimBytes(field.Value)));
  }

  TvxEncoding encoding = request->URIQueryEncoding();
  // ParseUrlParams reads and updates encoding by reference. An error it raises leaves this
  // function, and the unique_ptr frees the partly built request.
  const TvxUrlParams items = TvxNet::ParseUrlParams(ARequestInfo.Query, encoding);
  request->SetURIQueryEncoding(encoding);
  for (const TvxUrlParam& item : items) request->SetURIQueryItem(item.Param, item.Value);
  return request;
}

}  // namespace TvxIndy
