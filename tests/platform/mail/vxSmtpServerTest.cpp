// The SMTP client and the message model against a real SMTP server
// (scripts/smtp_server.py), each test with a server of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "platform/base/vxCodePage.h"
#include "platform/mail/vxMime.h"
#include "platform/mail/vxSmtp.h"
#include "support/vxSilentFirstMailAddress.h"
#include "support/vxSmtpTestServer.h"
#include "support/vxTestTempDir.h"

namespace {

// Points the client at the loopback server of the test with fixed time-outs (10 s to connect, 30 s
// per reply). Tests that need another host or TLS mode change those fields after this call and
// before Connect.
void Configure(TSmtpClient& client, const TSmtpTestServer& server) {
  client.Host = "127.0.0.1";
  client.Port = server.Port();
  client.HeloName = "client.test";  // never the resolver's answer for this machine
  client.Timeouts.ConnectMs = 10'000;
  client.Timeouts.ReplyMs = 30'000;
}

// The body holds a line that is only ".", and Bcc is filled in. PlainSendOfAComposedMessage then
// checks that the lone dot survives the DATA transfer and that the Bcc address is used for the
// envelope but left out of the content.
TMimeMessage SimpleMessage() {
  TMimeMessage m;
  m.From = {u"Sender Name", u"sender@example.com"};
  m.Sender = m.From;
  m.ReplyTo = {m.From};
  m.To = {{u"to1@example.com", u"to1@example.com"}, {u"to2@example.com", u"to2@example.com"}};
  m.Cc = {{u"cc@example.com", u"cc@example.com"}};
  m.Bcc = {{u"hidden@example.com", u"hidden@example.com"}};
  m.Subject = u"Prüfung – test";
  m.MessageId = u"vxMAPI20240102030405006ABCDEF0123456789ABCDEF0123456789";
  m.ContentType = u"multipart/related";
  m.Parts.push_back(TMimePart::TextPart(u"text/plain", u"Hello,\nthis is the body.\n.\nEnd."));
  return m;
}

// The envelope recipients of SimpleMessage in the order the server records them: both To
// addresses, then Cc, then Bcc. Tests compare whole vectors, so both the order and the Bcc entry
// matter.
const std::vector<std::string> kSimpleRecipients = {"to1@example.com", "to2@example.com", "cc@example.com",
                                                    "hidden@example.com"};

// Turns the path's narrow string, taken as UTF-8, into the wide string type that the file-taking
// message API expects.
ustring W(const std::filesystem::path& path) { return Utf8ToWide(path.string()); }

// A checked temporary folder (mkdtemp, $TMPDIR) for the files of a test.
struct TTempFolder {
  TTestTempDir Dir{"vx-smtp-files"};
  // A reference into Dir, so Dir must stay declared first. Members are built in declaration order,
  // and binding Path earlier would refer to a TTestTempDir not yet constructed.
  const std::filesystem::path& Path = Dir.Path();
};

void WriteFile(const std::filesystem::path& path, const std::string& content) {
  // Binary mode writes "\n" and high bytes exactly as given. The temporary stream is flushed and
  // closed at the end of this statement, before any reader opens the file.
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace

// One composed message over a plain session. The test checks the envelope, that Bcc leaves no
// trace in the content, and that parsing the received bytes gives back the same header fields and
// body.
TEST(SmtpServer, PlainSendOfAComposedMessage) {
  TSmtpTestServer server;
  TSmtpClient client;
  Configure(client, server);
  client.Tls = TSmtpTls::WhenOffered;  // not offered here: the session stays plain
  client.Connect();
  EXPECT_FALSE(client.TlsActive());
  const TMimeMessage sent = SimpleMessage();
  client.SendMessage(sent);
  client.Disconnect();

  const auto received = server.Messages();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].MailFrom, "sender@example.com");
  EXPECT_EQ(received[0].RcptTo, kSimpleRecipients);
  EXPECT_EQ(received[0].Tls, "none");
  EXPECT_FALSE(received[0].Helo.empty());
  // The Bcc address is absent from the whole content, not just from a Bcc field.
  EXPECT_EQ(received[0].Content.find("hidden@example.com"), std::string::npos);
  const TRawMessage raw = TRawMessage::FromBytes(received[0].Content);
  EXPECT_FALSE(raw.HasField("Bcc"));
  const TMimeMessage back = TMimeMessage::Parse(raw);
  EXPECT_EQ(back.Subject, sent.Subject);
  EXPECT_EQ(back.MessageId, sent.MessageId);
  EXPECT_EQ(back.From, sent.From);
  ASSERT_EQ(back.Parts.size(), 1u);
  // The "\n" line ends of the sent text come back as CRLF. The lone "." line is still a single
  // dot, so any dot-stuffing on the wire was undone on the far side.
  EXPECT_EQ(back.Parts[0].Text, u"Hello,\r\nthis is the body.\r\n.\r\nEnd.");
}

TEST(SmtpServer, StartTlsRunsTls12) {
  TSmtpTestServer server(TSmtpTestServer::TOptions().StartTls());
  // Each mode gets a fresh client on the same server, so the server ends up holding two messages,
  // one per pass.
  for (const TSmtpTls tls : {TSmtpTls::WhenOffered, TSmtpTls::Required}) {
    TSmtpClient client;
    Configure(client, server);
    client.Tls = tls;
    client.Connect();
    EXPECT_TRUE(client.TlsActive());
    // After STARTTLS the client sends EHLO again and replaces its capabilities. A server already
    // under TLS no longer offers STARTTLS.
    EXPECT_FALSE(client.Capabilities().StartTls);  // the second EHLO, under TLS
    client.SendMessage(SimpleMessage());
  }
  const auto received = server.Messages();
  ASSERT_EQ(received.size(), 2u);
  for (const auto& r : received) EXPECT_EQ(r.Tls, "TLSv1.2");
}

TEST(SmtpServer, ServerNameIndicationOnlyForNames) {
  TSmtpTestServer server(TSmtpTestServer::TOptions().StartTls());
  // An address, also in brackets, is never sent as a server name.
  const std::pair<std::string, std::string> hosts[] = {
      {"localhost", "localhost"}, {"127.0.0.1", ""}, {"[127.0.0.1]", ""}};
  for (const auto& [host, serverName] : hosts) {
    TSmtpClient client;
    Configure(client, server);
    client.Host = host;
    client.Tls = TSmtpTls::Required;
    client.Connect();
    client.SendMessage(SimpleMessage());
  }
  const auto received = server.Messages();
  ASSERT_EQ(received.size(), std::size(hosts));
  // Compares the recorded names by index, so messages must be listed in arrival order, which
  // matches the loop order of hosts.
  for (size_t i = 0; i < std::size(hosts); ++i) EXPECT_EQ(received[i].Sni, hosts[i].second) << hosts[i].first;
}

// The server accepts only TLS 1.3. The client must fail the handshake with an ETlsError naming the
// peer, and it must end up disconnected with nothing delivered.
TEST(SmtpServer, Tls13OnlyServerIsRefused) {
  TSmtpTestServer server(TSmtpTestServer::TOptions().StartTls().Tls13Only());
  TSmtpClient client;
  Configure(client, server);
  client.Tls = TSmtpTls::WhenOffered;
  try {
    client.Connect();
    FAIL() << "connected over a TLS version other than 1.2";
  } catch (const ETlsError& e) {
    EXPECT_NE(std::string(e.what()).find("TLS handshake with 127.0.0.1:"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(client.Connected());
  EXPECT_TRUE(server.Messages().empty());
}

TEST(SmtpServer, AuthLoginBothPaths) {
  struct TCase {
    TSmtpLogin Login;
    bool AuthWithoutTls;
    const char16_t* Password;
  };
  // The six cases are each login kind with the right and the wrong password under TLS, plus each
  // kind with the right password on a plain session the server allows. The non-ASCII password
  // tests how the credentials are encoded.
  const TCase cases[] = {
      {TSmtpLogin::AuthLogin, false, u"right pässword"}, {TSmtpLogin::AuthLogin, false, u"wrong"},
      {TSmtpLogin::SaslLogin, false, u"right pässword"}, {TSmtpLogin::SaslLogin, false, u"wrong"},
      {TSmtpLogin::AuthLogin, true, u"right pässword"},  {TSmtpLogin::SaslLogin, true, u"right pässword"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Login == TSmtpLogin::AuthLogin ? "AUTH LOGIN" : "SASL LOGIN") +
                 (c.AuthWithoutTls ? " without TLS" : " with TLS"));
    // A server of its own per case, so the empty and one-message checks only see this case's
    // traffic.
    TSmtpTestServer server(TSmtpTestServer::TOptions()
                               .StartTls(!c.AuthWithoutTls)
                               .Auth("mailer", "right pässword")
                               .AuthWithoutTls(c.AuthWithoutTls));
    TSmtpClient client;
    Configure(client, server);
    client.Tls = c.AuthWithoutTls ? TSmtpTls::None : TSmtpTls::Required;
    client.Login = c.Login;
    client.Username = u"mailer";
    client.Password = c.Password;
    client.Connect();
    // A wrong password must fail with 535. A later send must also fail with a reply error, and
    // continue skips the success checks.
    if (ustring(c.Password) == u"wrong") {
      try {
        client.Authenticate();
        FAIL() << "logged in with a wrong password";
      } catch (const ESmtpReplyError& e) {
        EXPECT_EQ(e.ReplyCode, 535);
      }
      EXPECT_THROW(client.SendMessage(SimpleMessage()), ESmtpReplyError);
      EXPECT_TRUE(server.Messages().empty());
      continue;
    }
    client.Authenticate();
    client.SendMessage(SimpleMessage());
    const auto received = server.Messages();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].Login, "mailer");
  }
}

TEST(SmtpServer, LoginImpossibleWithoutTheTlsTheServerWants) {
  TSmtpTestServer server(TSmtpTestServer::TOptions().StartTls().Auth("mailer", "pw"));
  for (const TSmtpLogin login : {TSmtpLogin::AuthLogin, TSmtpLogin::SaslLogin}) {
    TSmtpClient client;
    Configure(client, server);
    client.Login = login;
    client.Username = u"mailer";
    client.Password = u"pw";
    // Tls is not set here, yet the server offers STARTTLS and wants it for login. The send must
    // fail and leave the client unauthenticated, whichever login kind is used.
    client.Connect();
    // The own exchange asks and is refused; SASL sees no LOGIN and asks nothing.
    EXPECT_THROW(client.SendMessage(SimpleMessage()), ESmtpError);
    EXPECT_FALSE(client.Authenticated());
  }
  EXPECT_TRUE(server.Messages().empty());
}

TEST(SmtpServer, RefusedRecipientFailsTheSend) {
  // The same check is run once sending recipients one at a time and once pipelined, each against a
  // new server.
  for (const bool pipelining : {false, true}) {
    SCOPED_TRACE(pipelining ? "pipelined" : "one by one");
    TSmtpTestServer server(TSmtpTestServer::TOptions().Pipelining().Refuse("nobody@example.com"));
    TSmtpClient client;
    Configure(client, server);
    client.UsePipelining = pipelining;
    client.Connect();
    // The server advertises PIPELINING in both passes; only the client's use of it differs.
    EXPECT_EQ(client.Capabilities().Pipelining, true);
    TMimeMessage m = SimpleMessage();
    m.Cc.push_back({u"", u"nobody@example.com"});
    try {
      client.SendMessage(m);
      FAIL() << "sent with a refused recipient";
    } catch (const ESmtpReplyError& e) {
      EXPECT_EQ(e.ReplyCode, 550);
      EXPECT_NE(std::string(e.what()).find("recipient <nobody@example.com> refused: 550"), std::string::npos);
    }
    EXPECT_TRUE(server.Messages().empty());
    // The session is still good for the next message.
    client.SendMessage(SimpleMessage());
    ASSERT_EQ(server.Messages().size(), 1u);
    // The refused recipient of the failed transaction does not leak into the next envelope.
    EXPECT_EQ(server.Messages()[0].RcptTo, kSimpleRecipients);
  }
}

TEST(SmtpServer, HtmlWithAttachmentsReadBack) {
  TTempFolder files;
  std::string zip;
  // 100 KiB of generated bytes spanning all byte values. A corrupt base64 round trip or a lost
  // byte would break the equality at 644.
  for (int i = 0; i < 100 * 1024; ++i) zip.push_back(static_cast<char>((i * 131) >> 3));
  // The explicit length of 16 keeps the embedded NUL bytes; without it the string would stop at
  // the first NUL.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  WriteFile(files.Path / "archive.zip", zip);
  WriteFile(files.Path / "logo.png", png);

  TMimeMessage sent = SimpleMessage();
  sent.Parts.clear();
  sent.Parts.push_back(TMimePart::TextPart(u"text/html", u"<html><body><img src=\"cid:logo\">Grüße</body></html>"));
  TMimePart logo = TMimePart::AttachmentFile(u"image/png", W(files.Path / "logo.png"), u"logo.png");
  logo.ContentId = u"logo";
  logo.Inline = true;
  sent.Parts.push_back(logo);
  // The file name holds a comma and a space, which must be quoted in the header to read back
  // intact at 645.
  sent.Parts.push_back(TMimePart::AttachmentFile(u"application/zip", W(files.Path / "archive.zip"), u"a, b.zip"));
  // Non-ASCII content and file name given as in-memory data, checked back as an Attachment part at
  // 647–649.
  sent.Parts.push_back(TMimePart::AttachmentData(u"text/plain", "Übersicht", u"Übersicht.txt"));

  TSmtpTestServer server;
  TSmtpClient client;
  Configure(client, server);
  client.Connect();
  client.SendMessage(sent);
  client.Disconnect();

  const auto received = server.Messages();
  ASSERT_EQ(received.size(), 1u);
  const TMimeMessage back = TMimeMessage::Parse(TRawMessage::FromBytes(received[0].Content));
  EXPECT_EQ(back.ContentType, u"multipart/related");
  // The parts come back in the order they were added, each with its type, data and inline flag.
  ASSERT_EQ(back.Parts.size(), 4u);
  EXPECT_EQ(back.Parts[0].ContentType, u"text/html");
  EXPECT_EQ(back.Parts[0].Text, sent.Parts[0].Text);
  EXPECT_EQ(back.Parts[1].Data, png);
  EXPECT_EQ(back.Parts[1].ContentId, u"logo");
  EXPECT_TRUE(back.Parts[1].Inline);
  EXPECT_EQ(back.Parts[2].Data, zip);
  EXPECT_EQ(back.Parts[2].FileName, u"a, b.zip");
  EXPECT_FALSE(back.Parts[2].Inline);
  EXPECT_EQ(back.Parts[3].Kind, TMimePartKind::Attachment);
  EXPECT_EQ(back.Parts[3].FileName, u"Übersicht.txt");
  EXPECT_EQ(back.Parts[3].Data, "Übersicht");
}

TEST(SmtpServer, RelayedFileArrivesByteForByteWithoutBcc) {
  // The To field is folded and contains a group. Its addresses and the group's members all become
  // envelope recipients.
  const std::string head =
      "Return-Path: <bounce@example.com>\r\n"
      "From: =?UTF-8?Q?J=C3=BCrgen?= <author@example.com>\r\n"
      "Sender: relay-agent@example.com\r\n"
      "To: \"Doe, Jane\" <jane@example.com>,\r\n"
      "\tgroup: one@example.com, two@example.com;\r\n";
  // A folded Bcc field. The client must drop it together with its continuation line, yet still
  // deliver to both addresses.
  const std::string bcc = "Bcc: blind@example.com,\r\n other-blind@example.com\r\n";
  const std::string rest =
      "Cc: copy@example.com\r\n"
      "Subject: relayed \xE4 as it stands\r\n"
      "\r\n"
      ".leading dot\r\n"
      "..two dots\r\n"
      "8-bit \xF6\xFC and a line\r\n"
      ".\r\n"
      "last line without end";
  TTempFolder files;
  WriteFile(files.Path / "mail.eml", head + bcc + rest);

  TSmtpTestServer server(TSmtpTestServer::TOptions().Pipelining());
  TSmtpClient client;
  Configure(client, server);
  client.UsePipelining = true;
  client.Connect();
  const TRawMessage raw = TRawMessage::LoadFromFile(W(files.Path / "mail.eml"));
  client.SendMessage(raw);
  client.Disconnect();

  const auto received = server.Messages();
  ASSERT_EQ(received.size(), 1u);
  // The received content is the file minus the Bcc lines. A CRLF is added because the file's last
  // line has no line end.
  EXPECT_EQ(received[0].Content, head + rest + "\r\n");
  // The envelope sender comes from Sender, not from Return-Path or From.
  EXPECT_EQ(received[0].MailFrom, "relay-agent@example.com");
  // Recipients follow the order in which their fields appear in the file: To, then Bcc, then Cc.
  EXPECT_EQ(received[0].RcptTo, (std::vector<std::string>{"jane@example.com", "one@example.com", "two@example.com",
                                                           "blind@example.com", "other-blind@example.com",
                                                           "copy@example.com"}));
  // The 8-bit bytes in the subject and body make the client announce an 8-bit body in MAIL FROM.
  EXPECT_NE(received[0].MailOptions.find("BODY=8BITMIME"), std::string::npos);
  // The file itself is untouched.
  EXPECT_EQ(TSmtpTestServer::ReadFile(files.Path / "mail.eml"), head + bcc + rest);
}

TEST(SmtpServer, RelayedFileWithLfLineEndsGoesOutWithCrLf) {
  TTempFolder files;
  WriteFile(files.Path / "lf.eml", "From: a@example.com\nTo: b@example.com\n\nline\n.dot\n");
  TSmtpTestServer server;
  TSmtpClient client;
  Configure(client, server);
  client.Connect();
  client.SendMessage(TRawMessage::LoadFromFile(W(files.Path / "lf.eml")));
  ASSERT_EQ(server.Messages().size(), 1u);
  // Every bare LF becomes CRLF. No extra line end is added because the file already ends with one,
  // and the ".dot" line arrives unchanged.
  EXPECT_EQ(server.Messages()[0].Content, "From: a@example.com\r\nTo: b@example.com\r\n\r\nline\r\n.dot\r\n");
}

TEST(SmtpServer, RelayWithoutRecipientsOrSenderFails) {
  TSmtpTestServer server;
  TSmtpClient client;
  Configure(client, server);
  client.Connect();
  // An empty group leaves no recipients at all, so the send must fail before anything reaches the
  // server.
  EXPECT_THROW(client.SendMessage(TRawMessage::FromBytes("From: a@example.com\r\nTo: undisclosed-recipients:;\r\n\r\nx")),
               ESmtpError);
  // Neither From nor Sender is present, so there is no envelope sender and the send fails.
  EXPECT_THROW(client.SendMessage(TRawMessage::FromBytes("To: b@example.com\r\n\r\nx")), ESmtpError);
  EXPECT_TRUE(server.Messages().empty());
}

TEST(SmtpServer, RequiredTlsAgainstServers) {
  {
    // TLS required and not offered: no message goes out in plain text.
    TSmtpTestServer server;
    TSmtpClient client;
    Configure(client, server);
    client.Tls = TSmtpTls::Required;
    client.UsePipelining = true;
    // The default server offers no STARTTLS, so requiring TLS must fail at Connect with the client
    // left disconnected.
    EXPECT_THROW(client.Connect(), ESmtpError);
    EXPECT_FALSE(client.Connected());
    EXPECT_TRUE(server.Messages().empty());
  }
  {
    // A server that wants STARTTLS before mail refuses a plain session.
    TSmtpTestServer server(TSmtpTestServer::TOptions().RequireStartTls());
    TSmtpClient plain;
    Configure(plain, server);
    plain.Connect();
    try {
      plain.SendMessage(SimpleMessage());
      FAIL() << "sent in plain text";
    } catch (const ESmtpReplyError& e) {
      // 530 is the server's refusal of MAIL on a plain session. The secure client below then gets
      // through over TLS 1.2.
      EXPECT_EQ(e.ReplyCode, 530);
    }
    TSmtpClient secure;
    Configure(secure, server);
    secure.Tls = TSmtpTls::Required;
    secure.Connect();
    secure.SendMessage(SimpleMessage());
    ASSERT_EQ(server.Messages().size(), 1u);
    EXPECT_EQ(server.Messages()[0].Tls, "TLSv1.2");
  }
}

// A host name whose first address (an AAAA record, which the resolver sorts
// first) never answers and whose second serves: the mail goes to the
// second, long before the connect time-out of 30 s has run.
TEST(SmtpServer, AHostWhoseFirstAddressIsSilentGetsItsMail) {
  using namespace std::chrono_literals;
  // The session runs inside the helper and hands back its text; "skip" signals that the helper
  // could not set up the silent address.
  const vxTest::TChildOutput output = vxTest::WithSilentFirstMailAddress([](const TSmtpTestServer& server) {
    TSmtpClient client;
    client.Host = vxTest::SilentFirstMailHost;
    client.Port = server.Port();
    client.HeloName = "client.test";
    const auto start = std::chrono::steady_clock::now();
    client.Connect();
    client.SendMessage(SimpleMessage());
    client.Disconnect();
    // " (late)" is appended after 10 s. Matching "1 message" therefore requires both delivery and
    // reaching the second address well within the connect time-out.
    return std::to_string(server.Messages().size()) + " message" +
           (std::chrono::steady_clock::now() - start > 10s ? " (late)" : "");
  });
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces or no IPv6 loopback address for the test";
  EXPECT_EQ(output.ExitCode, 0);
  EXPECT_EQ(output.Text, "1 message");
}
