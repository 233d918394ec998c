// The TLS options of HTTP servers and clients applied to OpenSSL contexts.
#include "platform/http/vxTlsSettings.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/vxTlsError.h"
#include "platform/text/vxNumberText.h"

namespace vxTlsSettings {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw ETlsError(what + ": " + vxTlsError::TakeErrorText());
}

// The TLS versions of the set, lowest first, as OpenSSL numbers them.
struct TTlsVersion {
  TIdSSLVersion Name;
  int Number;
  uint64_t Off;  // the option that switches it off
};
constexpr TTlsVersion TlsVersions[] = {
    {sslvTLSv1, TLS1_VERSION, SSL_OP_NO_TLSv1},
    {sslvTLSv1_1, TLS1_1_VERSION, SSL_OP_NO_TLSv1_1},
    {sslvTLSv1_2, TLS1_2_VERSION, SSL_OP_NO_TLSv1_2},
};

void ApplyVersions(SSL_CTX* ctx, const TTlsSettings& settings) {
  const TIdSSLVersions versions = EnabledVersions(settings);
  for (const auto& [name, text] : {std::pair{sslvSSLv2, "SSLv2"}, std::pair{sslvSSLv3, "SSLv3"}}) {
    if (versions.Contains(name))
      throw ETlsError(std::string("the TLS version ") + text +
                      " is not available: OpenSSL 3 has no SSL 2.0 or 3.0 (use TLSv1_2)");
  }
  if (versions.Contains(sslvSSLv23)) {
    // Every version the library offers.
    SSL_CTX_set_min_proto_version(ctx, 0);
    SSL_CTX_set_max_proto_version(ctx, 0);
    return;
  }
  int low = -1, high = -1;
  for (int i = 0; i < static_cast<int>(std::size(TlsVersions)); ++i) {
    if (!versions.Contains(TlsVersions[i].Name)) continue;
    if (low < 0) low = i;
    high = i;
  }
  if (low < 0) throw ETlsError("no TLS version is enabled");
  SSL_CTX_set_min_proto_version(ctx, TlsVersions[low].Number);
  SSL_CTX_set_max_proto_version(ctx, TlsVersions[high].Number);
  for (int i = low; i <= high; ++i)
    if (!versions.Contains(TlsVersions[i].Name)) SSL_CTX_set_options(ctx, TlsVersions[i].Off);
}

// The password callback of OpenSSL: Userdata is the settings.
int PasswordCallback(char* buffer, int size, int /*rwflag*/, void* userdata) {
  const auto* settings = static_cast<const TTlsSettings*>(userdata);
  if (!settings->OnGetPassword || size <= 0) return 0;
  try {
    const std::string password = settings->OnGetPassword();
    const size_t n = std::min(password.size(), static_cast<size_t>(size));
    std::memcpy(buffer, password.data(), n);
    return static_cast<int>(n);
  } catch (...) {
    return -1;  // no password: the key stays closed
  }
}

void ApplyOwnCertificate(SSL_CTX* ctx, const TTlsSettings& settings) {
  if (settings.CertFile.empty() && settings.KeyFile.empty()) return;
  if (settings.CertFile.empty()) throw ETlsError("a key file \"" + settings.KeyFile + "\" needs a certificate file");
  if (SSL_CTX_use_certificate_chain_file(ctx, settings.CertFile.c_str()) != 1)
    Fail("cannot use the certificate file \"" + settings.CertFile + "\"");
  const std::string& keyFile = settings.KeyFile.empty() ? settings.CertFile : settings.KeyFile;
  // The callback reads Settings only while the key is loaded here.
  SSL_CTX_set_default_passwd_cb(ctx, PasswordCallback);
  SSL_CTX_set_default_passwd_cb_userdata(ctx, const_cast<TTlsSettings*>(&settings));
  const int loaded = SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM);
  SSL_CTX_set_default_passwd_cb(ctx, nullptr);
  SSL_CTX_set_default_passwd_cb_userdata(ctx, nullptr);
  const bool mismatch = ERR_GET_REASON(ERR_peek_last_error()) == X509_R_KEY_VALUES_MISMATCH;
  if (mismatch || (loaded == 1 && SSL_CTX_check_private_key(ctx) != 1))
    Fail("the key file \"" + keyFile + "\" does not fit the certificate \"" + settings.CertFile + "\"");
  if (loaded != 1) Fail("cannot use the key file \"" + keyFile + "\" (no key, or a wrong password)");
}

[[noreturn]] void FailTrust(const TTlsSettings& settings) {
  Fail("cannot read the trusted certificates \"" +
       (settings.RootCertFile.empty() ? settings.VerifyDirs : settings.RootCertFile) + "\"");
}

using TStore = std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)>;

// A client's trusted certificates as read from a file and a folder; the
// file as it stood then (a file that changed is read anew).
struct TTrustStore {
  std::string File, Dir;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  timespec Modified{};
  TStore Store{nullptr, &X509_STORE_free};
};

bool SameFileState(const TTrustStore& a, const TTrustStore& b) {
  return a.Device == b.Device && a.Inode == b.Inode && a.Size == b.Size &&
         a.Modified.tv_sec == b.Modified.tv_sec && a.Modified.tv_nsec == b.Modified.tv_nsec;
}

// The store of a client's trusted certificates, a reference of its own for
// the caller: read once per process for each file and folder (a bundle
// like the system's takes tens of milliseconds to read, for every client
// and every connection again), and shared, which OpenSSL allows (the
// store counts its references and locks its lookups).
X509_STORE* SharedTrustStore(const std::string& File, const std::string& Dir) {
  static std::mutex lock;
  static std::vector<TTrustStore> stores;
  TTrustStore wanted;
  wanted.File = File;
  wanted.Dir = Dir;
  struct stat file {};
  if (!wanted.File.empty() && ::stat(wanted.File.c_str(), &file) == 0) {
    wanted.Device = file.st_dev;
    wanted.Inode = file.st_ino;
    wanted.Size = file.st_size;
    wanted.Modified = file.st_mtim;
  }
  const std::lock_guard<std::mutex> guard(lock);
  const auto known = std::find_if(stores.begin(), stores.end(), [&](const TTrustStore& s) {
    return s.File == wanted.File && s.Dir == wanted.Dir;
  });
  if (known != stores.end() && SameFileState(*known, wanted) && X509_STORE_up_ref(known->Store.get()) == 1)
    return known->Store.get();
  TStore store(X509_STORE_new(), &X509_STORE_free);
  if (!store) Fail("cannot make a certificate store");
  if (X509_STORE_load_locations(store.get(), wanted.File.empty() ? nullptr : wanted.File.c_str(),
                                wanted.Dir.empty() ? nullptr : wanted.Dir.c_str()) != 1)
    Fail("cannot read the trusted certificates \"" + (File.empty() ? Dir : File) + "\"");
  if (X509_STORE_up_ref(store.get()) != 1) Fail("cannot share a certificate store");
  wanted.Store = std::move(store);
  TTrustStore& slot = known != stores.end() ? *known : stores.emplace_back();
  slot = std::move(wanted);
  return slot.Store.get();
}

void ApplyTrust(SSL_CTX* ctx, const TTlsSettings& settings, TTlsSide side) {
  if (settings.RootCertFile.empty() && settings.VerifyDirs.empty()) return;
  if (side == TTlsSide::Client) {
    // Only the named certificates are trusted, not the system's as well.
    SSL_CTX_set_cert_store(ctx, SharedTrustStore(settings.RootCertFile, settings.VerifyDirs));
    return;
  }
  const char* file = settings.RootCertFile.empty() ? nullptr : settings.RootCertFile.c_str();
  const char* dir = settings.VerifyDirs.empty() ? nullptr : settings.VerifyDirs.c_str();
  if (SSL_CTX_load_verify_locations(ctx, file, dir) != 1) FailTrust(settings);
}

int VerifyFlags(TIdSSLVerifyModeSet mode) {
  int flags = SSL_VERIFY_NONE;
  if (mode.Contains(sslvrfPeer)) flags |= SSL_VERIFY_PEER;
  if (mode.Contains(sslvrfFailIfNoPeerCert)) flags |= SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
  if (mode.Contains(sslvrfClientOnce)) flags |= SSL_VERIFY_CLIENT_ONCE;
  return flags;
}

}  // namespace

TIdSSLVersions EnabledVersions(const TTlsSettings& Settings) {
  return Settings.SSLVersions.Empty() ? TIdSSLVersions{Settings.Method} : Settings.SSLVersions;
}

void ConfigureContext(ssl_ctx_st* Context, const TTlsSettings& Settings, TTlsSide Side) {
  ERR_clear_error();
  ApplyVersions(Context, Settings);
  if (!Settings.CipherList.empty() && SSL_CTX_set_cipher_list(Context, Settings.CipherList.c_str()) != 1)
    Fail("the cipher list \"" + Settings.CipherList + "\" names no usable cipher");
  ApplyOwnCertificate(Context, Settings);
  ApplyTrust(Context, Settings, Side);
  SSL_CTX_set_verify(Context, VerifyFlags(Settings.VerifyMode), nullptr);
  SSL_CTX_set_verify_depth(Context, Settings.VerifyDepth);
}

void CheckSettings(const TTlsSettings& Settings, TTlsSide Side) {
  // A client's settings without a certificate of its own are checked once
  // per process (as long as its trust file stays the same): making a
  // context costs a fraction of a millisecond, which a program making a
  // client for each small transfer would pay every time.
  static std::mutex lock;
  static std::vector<std::string> passed;
  std::string key;
  if (Side == TTlsSide::Client && Settings.CertFile.empty() && Settings.KeyFile.empty()) {
    key = Settings.RootCertFile + '\0' + Settings.VerifyDirs + '\0' + Settings.CipherList + '\0';
    const TIdSSLVersions versions = EnabledVersions(Settings);
    for (const TIdSSLVersion version : {sslvSSLv2, sslvSSLv23, sslvSSLv3, sslvTLSv1, sslvTLSv1_1, sslvTLSv1_2})
      key += versions.Contains(version) ? '1' : '0';
    struct stat file {};
    if (!Settings.RootCertFile.empty() && ::stat(Settings.RootCertFile.c_str(), &file) == 0)
      for (const int64_t part : {static_cast<int64_t>(file.st_dev), static_cast<int64_t>(file.st_ino),
                                 static_cast<int64_t>(file.st_size), static_cast<int64_t>(file.st_mtim.tv_sec),
                                 static_cast<int64_t>(file.st_mtim.tv_nsec)})
        key += vxNumberText::IntText(part) + ':';
    const std::lock_guard<std::mutex> guard(lock);
    if (std::find(passed.begin(), passed.end(), key) != passed.end()) return;
  }
  ERR_clear_error();
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(
      SSL_CTX_new(Side == TTlsSide::Client ? TLS_client_method() : TLS_server_method()), SSL_CTX_free);
  if (!context) Fail("cannot make a TLS context");
  ConfigureContext(context.get(), Settings, Side);
  if (key.empty()) return;
  const std::lock_guard<std::mutex> guard(lock);
  if (std::find(passed.begin(), passed.end(), key) == passed.end()) passed.push_back(std::move(key));
}

void UseSharedTrust(ssl_ctx_st* Context, const std::string& File, const std::string& Dir) {
  ERR_clear_error();
  SSL_CTX_set_cert_store(Context, SharedTrustStore(File, Dir));
}

bool InitializeLibrary() { return OPENSSL_init_ssl(0, nullptr) == 1; }

}  // namespace vxTlsSettings
