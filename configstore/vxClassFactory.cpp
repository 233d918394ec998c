// TvxClassFactory: the options read from the registry and the components
// made from them.
#include "configstore/vxClassFactory.h"

#include <syslog.h>

#include "configstore/vxIndy.h"
#include "core/vxRegistry.h"
#include "foundation/vxCipherToolsEvo3.h"
#include "platform/base/vxCodePage.h"
#include "platform/base/vxNeverDestroyed.h"
#include "platform/text/vxNumberText.h"
#include "platform/values/vxVariant.h"

namespace {

TNeverDestroyed<std::unique_ptr<TvxClassFactory>> GlobalClassFactoryHolder;

}  // namespace

// Bound once, during static initialisation, to the pointer inside the holder: Initialize and
// Finalize set and reset it through this reference while the holder itself stays.
std::unique_ptr<TvxClassFactory>& GlobalClassFactory = GlobalClassFactoryHolder.Get();

namespace {

// The trailing backslash lets a value name be appended directly, as in the error text
// "HKEY_LOCAL_MACHINE\SOFTWARE\varlo\System\HTTP\ReadTimeout".
constexpr char16_t HttpKey[] = u"SOFTWARE\\varlo\\System\\HTTP\\";

// Reads one value of the HTTP key; the conversion's error names the value.
template <class Convert>
auto ReadOption(const ustring& Name, const Variant& Default, Convert convert) {
  // Each reader passes the option's current value, or a fixed text, as Default; the registry read
  // stays outside the try, so its own errors pass unchanged.
  const Variant value = TvxRegistry::GetValue(HKEY_LOCAL_MACHINE, HttpKey, Name, Default, false);
  // Only the conversion is guarded: a value of the wrong form raises the same error type again,
  // its message followed by the full registry path of the value, so callers that catch that type
  // still catch it.
  try {
    return convert(value);
  } catch (const EVariantTypeCastError& e) {
    throw EVariantTypeCastError(e.Message() + u" (registry value HKEY_LOCAL_MACHINE\\" + HttpKey + Name + u")");
  } catch (const EVariantOverflowError& e) {
    throw EVariantOverflowError(e.Message() + u" (registry value HKEY_LOCAL_MACHINE\\" + HttpKey + Name + u")");
  }
}

int32_t ReadInteger(const ustring& Name, int32_t Current) {
  return ReadOption(Name, Variant(Current), [](const Variant& v) { return v.AsInteger(); });
}

bool ReadBoolean(const ustring& Name, bool Current) {
  return ReadOption(Name, Variant(Current), [](const Variant& v) { return v.AsBoolean(); });
}

ustring ReadText(const ustring& Name, const ustring& Default) {
  return ReadOption(Name, Variant(Default), [](const Variant& v) { return v.AsString(); });
}

// A text that passes the system code page on its way in.
std::string ReadAnsiText(const ustring& Name, const ustring& Default) {
  return ReadOption(Name, Variant(Default), [](const Variant& v) { return v.AsAnsiString(); });
}

// Checked before narrowing: a static_cast alone would turn 70000 into 4464 and -1 into 65535; here
// both raise, naming What.
uint16_t CheckedPort(const char* What, int32_t Port) {
  if (Port < 0 || Port > 65535)
    throw Exception(std::string(What) + " " + vxNumberText::IntText(Port) + " is no port (0 to 65535)");
  return static_cast<uint16_t>(Port);
}

bool BeginsWithHttps(const ustring& Url) {
  static constexpr char16_t prefix[] = u"https://";
  if (Url.size() < 8) return false;
  for (size_t i = 0; i < 8; ++i) {
    char16_t c = Url[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The text goes in as an argument of "%s", so a percent sign in it is printed and never read as a
// format directive.
void SystemLogWarning(const ustring& Text) { syslog(LOG_USER | LOG_WARNING, "%s", WideToUtf8(Text).c_str()); }

}  // namespace

TvxClassFactory::TvxClassFactory() { ReadRegistryOptions(); }

TvxClassFactory::~TvxClassFactory() = default;

// Works on a copy and assigns it only at the end: when a read raises, HttpClientOptions keeps its
// earlier value whole. The TLS fields below take fixed defaults, not their current values.
void TvxClassFactory::ReadRegistryOptions() {
  TvxHttpClientOptions o = HttpClientOptions;
  o.MaxAuthRetries = ReadInteger(u"MaxAuthRetries", o.MaxAuthRetries);
  o.RedirectMaximum = ReadInteger(u"RedirectMaximum", o.RedirectMaximum);
  o.AllowCookies = ReadBoolean(u"AllowCookies", o.AllowCookies);
  o.ReadTimeout = ReadInteger(u"ReadTimeout", o.ReadTimeout);
  o.ConnectTimeout = ReadInteger(u"ConnectTimeout", o.ConnectTimeout);
  o.BoundIP = AnsiToWide(ReadAnsiText(u"BoundIP", o.BoundIP));
  o.BoundPort = ReadInteger(u"BoundPort", o.BoundPort);
  o.BoundPortMin = ReadInteger(u"BoundPortMin", o.BoundPortMin);
  o.BoundPortMax = ReadInteger(u"BoundPortMax", o.BoundPortMax);
  o.SSL.Active = ReadBoolean(u"UseSSL", o.SSL.Active);
  o.SSL.CertFile = ReadText(u"CertFile", u"");
  o.SSL.CipherList = AnsiToWide(ReadAnsiText(u"CipherList", u""));
  o.SSL.KeyFile = ReadText(u"KeyFile", u"");
  o.SSL.RootCertFile = ReadText(u"RootCertFile", u"");
  o.SSL.VerifyDepth = ReadInteger(u"VerifyDepth", 1);
  o.SSL.VerifyDirs = AnsiToWide(ReadAnsiText(u"VerifyDirs", u""));
  // The stored form is read through the code page, decoded by DecodeLogon, then widened; an empty
  // value gives the decoder an empty text.
  o.SSL.Password = AnsiToWide(TvxCipher::DecodeLogon(ReadAnsiText(u"Password", u"")));
  // The TvxIndy parsers turn these texts into the enum and set values; the defaults are texts in
  // the same form.
  o.SSL.Method = TvxIndy::GetSSLMethod(ReadText(u"Method", u"TLSv1_2"));
  o.SSL.SSLVersions = TvxIndy::GetSSLVersions(ReadText(u"SSLVersions", u"[TLSv1_2]"));
  o.SSL.Mode = TvxIndy::GetSSLMode(ReadText(u"Mode", u"Both"));
  o.SSL.VerifyMode = TvxIndy::GetSSLVerifyMode(ReadText(u"VerifyMode", u""));
  // HandleRedirects is not read: it stays off.
  HttpClientOptions = std::move(o);
}

// Every path and list is converted to UTF-8 here; the password is converted once and captured by
// value in the callback.
TTlsSettings TvxClassFactory::TlsSettings(const TvxSSLOptions& SSL) {
  TTlsSettings tls;
  tls.CertFile = WideToUtf8(SSL.CertFile);
  tls.KeyFile = WideToUtf8(SSL.KeyFile);
  tls.RootCertFile = WideToUtf8(SSL.RootCertFile);
  tls.VerifyDirs = WideToUtf8(SSL.VerifyDirs);
  tls.CipherList = WideToUtf8(SSL.CipherList);
  tls.Method = SSL.Method;
  tls.SSLVersions = SSL.SSLVersions;
  tls.Mode = SSL.Mode;
  tls.VerifyDepth = SSL.VerifyDepth;
  tls.VerifyMode = SSL.VerifyMode;
  // A copy of the password: the settings never reach back into the factory.
  tls.OnGetPassword = [password = WideToUtf8(SSL.Password)] { return password; };
  return tls;
}

std::unique_ptr<THttpServer> TvxClassFactory::CreateHttpServer(int32_t Port, bool Activate) {
  const TvxHttpServerOptions o = HttpServerOptions;
  THttpServerOptions options;
  // The port is checked before anything is built, and every binding below gets this same port.
  options.DefaultPort = CheckedPort("the server port", Port);
  options.ServerSoftware = ServerName;
  options.TerminateWaitTime = o.TerminateWaitTime;
  options.MaximumHeaderLineCount = o.MaximumHeaderLineCount;
  options.MaxConnections = o.MaxConnections;
  // With no bindings the list stays empty; the header gives that case as every IPv4 address.
  for (const TvxSocketBinding& b : o.Bindings) options.Bindings.push_back({b.IP, b.IPVersion, options.DefaultPort});
  if (o.SSL.Active) options.Tls = TlsSettings(o.SSL);
  auto server = std::make_unique<THttpServer>(std::move(options));
  if (Activate) server->Start();
  return server;
}

std::unique_ptr<THttpClient> TvxClassFactory::CreateHttpClient(const ustring& ServerUrl) {
  const TvxHttpClientOptions o = HttpClientOptions;
  THttpClientOptions options;
  options.MaxAuthRetries = o.MaxAuthRetries;
  options.RedirectMaximum = o.RedirectMaximum;
  options.AllowCookies = o.AllowCookies;
  options.HandleRedirects = o.HandleRedirects;
  options.ReadTimeout = o.ReadTimeout;
  options.ConnectTimeout = o.ConnectTimeout;
  options.BoundIP = WideToUtf8(o.BoundIP);
  // Each bound port is checked only here, when a client is made: the registry read accepts any
  // integer.
  options.BoundPort = CheckedPort("BoundPort", o.BoundPort);
  options.BoundPortMin = CheckedPort("BoundPortMin", o.BoundPortMin);
  options.BoundPortMax = CheckedPort("BoundPortMax", o.BoundPortMax);
  // A URL beginning with https gets TLS settings even when SSL.Active is off; with neither, no TLS
  // settings are set at all.
  const bool tls = o.SSL.Active || BeginsWithHttps(ServerUrl);
  if (tls) options.Tls = TlsSettings(o.SSL);
  auto client = std::make_unique<THttpClient>(std::move(options));
  // Checked only when TLS settings were given, and only after the client was made, so a client
  // that fails to be made raises no warning.
  if (tls && o.SSL.VerifyMode.Empty())
    Warn(u"HTTP client for \"" + ServerUrl +
         u"\" made without certificate verification: the TLS verify mode is empty, any server is trusted");
  return client;
}

std::unique_ptr<vxSyslog::TSyslogClient> TvxClassFactory::CreateSysLogClient() {
  const TvxSysLogClientOptions o = SysLogClientOptions;
  auto client = std::make_unique<vxSyslog::TSyslogClient>();
  client->Host = WideToUtf8(o.Server);
  client->Port = CheckedPort("the syslog port", o.Port);
  client->ReceiveTimeout = o.ReceiveTimeOut;
  return client;
}

void TvxClassFactory::Warn(const ustring& Text) {
  // The sink is copied out of the guarded value and called on that copy; an empty sink falls back
  // to the system log.
  const std::function<void(const ustring&)> sink = OnWarning;
  if (sink) {
    sink(Text);
    return;
  }
  SystemLogWarning(Text);
}

namespace vxGlobalClassFactory {

// The constructor reads the registry and may raise; make_unique then throws before the assignment,
// so any earlier factory stays in place.
void Initialize() { GlobalClassFactory = std::make_unique<TvxClassFactory>(); }

void Finalize() { GlobalClassFactory.reset(); }

// Safe to call before Initialize or after Finalize: with a null factory the text goes straight to
// the system log.
void Warn(const ustring& Text) {
  if (GlobalClassFactory)
    GlobalClassFactory->Warn(Text);
  else
    SystemLogWarning(Text);
}

}  // namespace vxGlobalClassFactory
