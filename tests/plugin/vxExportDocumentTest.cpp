// The export of one document through vxWideExport against the real SMTP
// server: fields and placeholders, the field list, HTML bodies, the
// attachments and their deletion, zip, the ".eml" relay and the failure
// texts; and the configuration string (command 110) as the export sees it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/vxExportCommands.h"
#include "plugin/vxExportConfig.h"
#include "support/vxScopedEnv.h"
#include "support/vxSilentFirstMailAddress.h"
#include "support/vxTestTempDir.h"
#include "support/vxSmtpTestServer.h"
#include "tests/plugin/vxExportFixture.h"
#include "tests/plugin/vxReceivedMail.h"

namespace {

// Every test gets its own SMTP test server here; Config aims the configuration string at that
// server's port, and OnlyMail reads back the one message most tests expect.
class ExportDocument : public TExportFixture {
 protected:
  TSmtpTestServer Server;

  // The configuration string for the test server with Items added.
  std::string Config(const std::string& Items = "") const {
    // The recipient item goes in front of Items, so a test adds only the items it checks, e.g.
    // Config("<INSERTFLDS=True>") for the field list.
    return ConfigFor(Server.Port(), "<RECIPIENT=to@example.com>" + Items);
  }

  TExportLibrary::TAnswer Export(const std::vector<std::string>& Fields, const std::vector<std::string>& Files = {}) {
    // One document per call: the fixture's SendDocument gets the fields and files as given.
    return SendDocument(Fields, Files);
  }

  TReceivedMail OnlyMail() {
    const auto messages = Server.Messages();
    // With no message the test is marked failed but still gets a TReceivedMail over an empty text,
    // so later checks fail instead of reading past the list; with several messages the last one is
    // taken.
    EXPECT_EQ(messages.size(), 1u);
    return TReceivedMail(messages.empty() ? std::string() : messages.back().Content);
  }
};

// Fields resolve into the subject in list order, names without regard to case.
TEST_F(ExportDocument, PlaceholdersAndReservedFields) {
  struct TCase {
    std::vector<std::string> Fields;
    std::string Subject;
  };
  // Each row is traced through the placeholders: in row 1 NR replaces "%NR" in the subject set
  // just before; in row 2 NR runs while "%NR" is not yet there; in row 4 DOC replaces the "%DOC"
  // inside "%DOCNO", leaving "No 1NO" for DOCNO to miss; in row 5 the text "abc" replaces each
  // bare "%", so "a%b%c" becomes "aabcbabcc".
  const TCase cases[] = {
      {{"SUBJECT=Invoice %NR", "NR=4711"}, "Invoice 4711"},
      {{"NR=4711", "SUBJECT=Invoice %NR"}, "Invoice %NR"},  // NR ran before SUBJECT was set
      {{"subject=x %Nr %NR %nr", "Nr=7"}, "x 7 7 7"},
      {{"SUBJECT=No %DOCNO", "DOC=1", "DOCNO=2"}, "No 1NO"},
      {{"SUBJECT=a%b%c", "abc"}, "aabcbabcc"},  // a field without "=" takes every "%"
  };
  for (const TCase& c : cases) {
    // Init runs again for every case, so each starts from the configured subject "config subject";
    // messages pile up on the server, hence back() below is this case's mail.
    Init(Config("<SUBJECT=config subject>"));
    const auto answer = Export(c.Fields);
    ASSERT_EQ(answer.Result, 0) << answer.BufferUtf8();
    const auto messages = Server.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(TReceivedMail(messages.back().Content).HeaderUtf8("Subject"), c.Subject) << c.Fields[0];
  }
}

TEST_F(ExportDocument, ReservedFieldsSetTheEnvelopeAndSender) {
  Init(Config());
  // FROM and FROMNAME hold "%WHO", which the later field WHO resolves, as in the subject cases.
  const auto answer = Export({"RECIPIENT=a@example.com,b@example.com", "CC=c@example.com", "BCC=d@example.com",
                              "FROM=%WHO@example.com", "FROMNAME=Clerk %WHO", "WHO=anna"});
  ASSERT_EQ(answer.Result, 0) << answer.BufferUtf8();
  const auto messages = Server.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].MailFrom, "anna@example.com");
  // The envelope takes RECIPIENT split at the comma, then CC, then BCC, in that order; the BCC
  // address gets the mail but no Bcc header.
  EXPECT_EQ(messages[0].RcptTo, (std::vector<std::string>{"a@example.com", "b@example.com", "c@example.com",
                                                          "d@example.com"}));
  const TReceivedMail mail(messages[0].Content);
  EXPECT_NE(mail.HeaderUtf8("From").find("Clerk anna"), std::string::npos) << mail.HeaderUtf8("From");
  EXPECT_EQ(mail.HeaderUtf8("Bcc"), "");
}

TEST_F(ExportDocument, FieldListGoesInFrontOfThePlainBody) {
  Init(Config("<INSERTFLDS=True>"));
  // SUBJECT and BODY stay out of the list; a name shorter than 20 characters is padded with dots
  // to 20 ("NAME" plus 16 dots), a longer one is kept whole, the line break in a value becomes a
  // space, and a field without "=" shows dots only.
  const auto answer = Export({"NAME=Smith", "SUBJECT=x", "BODY=Hello", "A very long field name=two\r\nlines", "abc"});
  ASSERT_EQ(answer.Result, 0) << answer.BufferUtf8();
  EXPECT_EQ(OnlyMail().BodyUtf8(),
            "NAME................: Smith\r\n"
            "A very long field name: two lines\r\n"
            "....................: abc\r\n"
            "\r\n\r\n"
            "Hello");
}

TEST_F(ExportDocument, NameAndSubjectGiveThreeLineBreaks) {
  Init(Config("<INSERTFLDS=True>"));
  ASSERT_EQ(Export({"NAME=Smith", "SUBJECT=x"}).Result, 0);
  // 33 characters: the list line is 29 ("NAME" and 16 dots, ": ", "Smith", CRLF), then the two
  // CRLFs that always follow the list, with SUBJECT not listed and no BODY after them.
  EXPECT_EQ(OnlyMail().BodyUtf8().substr(0, 33), "NAME................: Smith\r\n\r\n\r\n");
}

TEST_F(ExportDocument, HtmlBodies) {
  struct TCase {
    std::string Body, ContentType;
  };
  // "<html>" anywhere drops the field list; only at the start it makes HTML.
  const TCase cases[] = {{"<HTML><body>Hi</body></HTML>", "text/html"}, {"<p>Hi</p><HTML>", "text/plain"}};
  for (const TCase& c : cases) {
    Init(Config("<INSERTFLDS=True>"));
    ASSERT_EQ(Export({"NAME=Smith", "BODY=" + c.Body}).Result, 0);
    const auto messages = Server.Messages();
    ASSERT_FALSE(messages.empty());
    const TReceivedMail mail(messages.back().Content);
    ASSERT_FALSE(mail.Parts().empty());
    EXPECT_EQ(mail.Parts()[0].ContentType, c.ContentType);
    EXPECT_EQ(mail.BodyUtf8(), c.Body);
  }
}

TEST_F(ExportDocument, AttachmentsAreSentAndDeletedAfterwards) {
  Init(Config());
  const std::string pdf = MakeFile("report.pdf", "%PDF-1.4 sample");
  const std::string txt = MakeFile("notes.txt", "some notes");
  // The third path names no file: it is passed over, the two real files arrive in the order added
  // under their base names, and both are deleted after the send.
  const auto answer = Export({"SUBJECT=files"}, {pdf, txt, Dir.File("missing.bin")});
  ASSERT_EQ(answer.Result, 0) << answer.BufferUtf8();  // a missing file does not fail the export
  const auto attachments = OnlyMail().Attachments();
  ASSERT_EQ(attachments.size(), 2u);
  EXPECT_EQ(attachments[0].FileName, u"report.pdf");
  EXPECT_EQ(attachments[0].Content, "%PDF-1.4 sample");
  EXPECT_EQ(attachments[1].FileName, u"notes.txt");
  EXPECT_FALSE(std::filesystem::exists(pdf));
  EXPECT_FALSE(std::filesystem::exists(txt));
}

TEST_F(ExportDocument, ZippedAttachments) {
  Init(Config("<ZIPMAILATM=True>"));
  const std::string a = MakeFile("first.txt", "one");
  const std::string b = MakeFile("second.txt", "two");
  ASSERT_EQ(Export({}, {a, b}).Result, 0);
  const auto attachments = OnlyMail().Attachments();
  ASSERT_EQ(attachments.size(), 1u);
  // The one attachment's name ends in ".zip" and its content begins with "PK", the signature a zip
  // archive starts with; the two source files are gone afterwards.
  EXPECT_EQ(WideToUtf8(attachments[0].FileName).substr(WideToUtf8(attachments[0].FileName).size() - 4), ".zip");
  EXPECT_EQ(attachments[0].Content.substr(0, 2), "PK");
  EXPECT_FALSE(std::filesystem::exists(a));
  EXPECT_FALSE(std::filesystem::exists(b));
}

// A complete message whose To header is what the relay uses as envelope recipient; the Message-ID
// built from Subject keeps two such files apart.
std::string EmlMessage(const std::string& To, const std::string& Subject) {
  return "From: relay@example.com\r\nTo: " + To + "\r\nSubject: " + Subject +
         "\r\nMessage-ID: <relay-" + Subject + "@example.com>\r\n\r\nRelayed as it stands.\r\n";
}

TEST_F(ExportDocument, RelayThenMail) {
  Init(Config("<SENDEMLS=True>"));
  const std::string eml = MakeFile("a.eml", EmlMessage("someone@example.com", "relayed"));
  const std::string pdf = MakeFile("b.pdf", "%PDF");
  // With SENDEMLS the ".eml" file is sent first, byte for byte, to its own To address; the
  // document's mail follows with the remaining files only.
  const auto answer = Export({"SUBJECT=the mail"}, {eml, pdf});
  ASSERT_EQ(answer.Result, 0) << answer.BufferUtf8();
  const auto messages = Server.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].Content, EmlMessage("someone@example.com", "relayed"));
  EXPECT_EQ(messages[0].RcptTo, std::vector<std::string>{"someone@example.com"});
  const TReceivedMail mail(messages[1].Content);
  EXPECT_EQ(mail.HeaderUtf8("Subject"), "the mail");
  ASSERT_EQ(mail.Attachments().size(), 1u);
  EXPECT_EQ(mail.Attachments()[0].FileName, u"b.pdf");
  // Relayed files stay on disk while attached files are deleted.
  EXPECT_TRUE(std::filesystem::exists(eml));  // relayed files stay
  EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST_F(ExportDocument, RelayOnly) {
  Init(Config("<SENDEMLS=True>"));
  const std::string a = MakeFile("a.eml", EmlMessage("x@example.com", "one"));
  const std::string c = MakeFile("c.EML", EmlMessage("y@example.com", "two"));
  // Only ".eml" files, "c.EML" included (the extension ignores case): each is relayed, and the
  // document's own mail is not sent, so exactly two messages arrive despite SUBJECT.
  const auto answer = Export({"SUBJECT=never sent"}, {a, c});
  ASSERT_EQ(answer.Result, 0) << answer.BufferUtf8();
  const auto messages = Server.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].RcptTo, std::vector<std::string>{"x@example.com"});
  EXPECT_EQ(messages[1].RcptTo, std::vector<std::string>{"y@example.com"});
  EXPECT_TRUE(std::filesystem::exists(a));
  EXPECT_TRUE(std::filesystem::exists(c));
}

TEST_F(ExportDocument, WithoutRelayAnEmlFileIsAnAttachment) {
  Init(Config("<SENDEMLS=False>"));
  const std::string eml = MakeFile("a.eml", EmlMessage("x@example.com", "one"));
  // With SENDEMLS False the ".eml" file is treated like any other file: attached under its name
  // and deleted.
  ASSERT_EQ(Export({}, {eml}).Result, 0);
  const auto attachments = OnlyMail().Attachments();
  ASSERT_EQ(attachments.size(), 1u);
  EXPECT_EQ(attachments[0].FileName, u"a.eml");
  EXPECT_FALSE(std::filesystem::exists(eml));
}

TEST_F(ExportDocument, SecondExportStartsFromTheResolvedValues) {
  // The configured subject "Order %NR" is resolved to "Order 1" by the first export and stays so:
  // NR=2 then finds no "%NR", and the second mail keeps "Order 1".
  Init(Config("<SUBJECT=Order %NR>"));
  ASSERT_EQ(Export({"NR=1", "BODY=first"}).Result, 0);
  ASSERT_EQ(Export({"NR=2"}).Result, 0);
  const auto messages = Server.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(TReceivedMail(messages[0].Content).HeaderUtf8("Subject"), "Order 1");
  EXPECT_EQ(TReceivedMail(messages[1].Content).HeaderUtf8("Subject"), "Order 1");
  EXPECT_EQ(TReceivedMail(messages[1].Content).BodyUtf8(), "");  // BODY is emptied by every export
}

// A port where nothing listens: taken and released again.
uint16_t ClosedPort() {
  // Binding to port 0 on the loopback address lets the system pick a free port; getsockname reads
  // which one, and closing the socket releases it with nothing listening there.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

TEST_F(ExportDocument, FailedSendNestsTheEngineText) {
  // Set up by hand instead of with Init, so the configuration points at the closed port.
  ASSERT_EQ(Library.Call(cmdInit).Result, 0);
  ASSERT_EQ(Library.Call(cmdSetConfig, "<CONFIG><SMTPSERVER=127.0.0.1><SMTPPORT=" + std::to_string(ClosedPort()) +
                                           "><RECIPIENT=to@example.com></CONFIG>")
                .Result,
            0);
  const std::string file = MakeFile("kept.txt", "x");
  const auto answer = Export({}, {file});
  EXPECT_EQ(answer.Result, -1);
  // The engine's text is wrapped twice, "send mail exception (send mail exception (...))", so the
  // answer starts with the double prefix and ends with two brackets.
  EXPECT_EQ(answer.BufferUtf8().rfind("send mail exception (send mail exception (", 0), 0u) << answer.BufferUtf8();
  EXPECT_EQ(answer.BufferUtf8().substr(answer.BufferUtf8().size() - 2), "))");
  // The file is deleted though the send failed, because the composed mail holds it.
  EXPECT_FALSE(std::filesystem::exists(file));  // deleted: the mail was kept
}

// No mail was composed, so nothing was kept: the document's files stay,
// the ".eml" file that failed among them.
TEST_F(ExportDocument, FailedRelayNestsTheEngineTextAndKeepsTheFiles) {
  ASSERT_EQ(Library.Call(cmdInit).Result, 0);
  ASSERT_EQ(Library.Call(cmdSetConfig, "<CONFIG><SMTPSERVER=127.0.0.1><SMTPPORT=" + std::to_string(ClosedPort()) +
                                           "><SENDEMLS=True></CONFIG>")
                .Result,
            0);
  const std::string eml = MakeFile("a.eml", EmlMessage("x@example.com", "one"));
  const std::string pdf = MakeFile("b.pdf", "%PDF");
  const auto answer = Export({}, {eml, pdf});
  EXPECT_EQ(answer.Result, -1);
  // A failed relay is wrapped as "send eml exception (sendmail exception (...))" and ends with "!"
  // after the brackets.
  EXPECT_EQ(answer.BufferUtf8().rfind("send eml exception (sendmail exception (", 0), 0u) << answer.BufferUtf8();
  EXPECT_EQ(answer.BufferUtf8().substr(answer.BufferUtf8().size() - 3), "))!");
  EXPECT_TRUE(std::filesystem::exists(eml));
  EXPECT_TRUE(std::filesystem::exists(pdf));
}

// ---- The configuration string as the export sees it ----

TEST_F(ExportDocument, ConfigStringEmptiesWhatItDoesNotName) {
  // This server needs STARTTLS; the second string below points at it and names only server, port,
  // TLS and recipient.
  TSmtpTestServer tlsServer(TSmtpTestServer::TOptions().StartTls());
  ASSERT_EQ(Library.Call(cmdInit).Result, 0);
  // Settings of a first string that the second one leaves out.
  ASSERT_EQ(Library.Call(cmdSetConfig, Config("<INSERTFLDS=True><SUBJECT=old>")).Result, 0);
  const std::string second = "<CONFIG><SMTPSERVER=127.0.0.1><SMTPPORT=" + std::to_string(tlsServer.Port()) +
                             "><USETLS=yes><RECIPIENT=r@example.com></CONFIG>";
  ASSERT_EQ(Library.Call(cmdSetConfig, second).Result, 0);
  // 111 hands the second string back exactly as given.
  EXPECT_EQ(Library.Call(cmdGetConfig).TextUtf8(), second);
  // FROMADDRESS is empty now, and a mail needs a sender.
  const auto noSender = Export({"BODY=text"});
  // FROMADDRESS was emptied by the second string, so an export without a FROM field fails with a
  // text naming the sender.
  EXPECT_EQ(noSender.Result, -1);
  EXPECT_NE(noSender.BufferUtf8().find("sender"), std::string::npos) << noSender.BufferUtf8();
  const auto answer = Export({"NAME=Smith", "BODY=text", "FROM=f@example.com"});
  ASSERT_EQ(answer.Result, 0) << answer.BufferUtf8();
  const auto messages = tlsServer.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].Tls, "none");  // USETLS "yes"
  const TReceivedMail mail(messages[0].Content);
  EXPECT_EQ(mail.BodyUtf8(), "text");  // INSERTFLDS False
  EXPECT_EQ(mail.HeaderUtf8("Subject"), "");
  // FROMNAME was emptied, so the address also serves as display name.
  EXPECT_EQ(mail.HeaderUtf8("From"), "\"f@example.com\" <f@example.com>");  // FROMNAME empty
}

TEST_F(ExportDocument, ConfigStringPort) {
  ASSERT_EQ(Library.Call(cmdInit).Result, 0);
  // No port item: port 0; an empty one: 0; no number: -1. None connects.
  for (const char* port : {"", "<SMTPPORT=>", "<SMTPPORT=abc>"}) {
    ASSERT_EQ(Library.Call(cmdSetConfig, std::string("<CONFIG><SMTPSERVER=127.0.0.1>") + port + "</CONFIG>").Result, 0);
    const auto answer = Export({});
    EXPECT_EQ(answer.Result, -1) << port;
    EXPECT_EQ(answer.BufferUtf8().rfind("send mail exception (", 0), 0u) << answer.BufferUtf8();
  }
  EXPECT_TRUE(Server.Messages().empty());
}

TEST_F(ExportDocument, RejectedConfigStringKeepsTheSettings) {
  Init(Config("<SUBJECT=kept>"));
  // No brackets, no closing tag, a closing tag that does not match: each is refused with -1 and no
  // buffer text, yet 111 then returns the refused string while the earlier settings stay in
  // effect, as the subject "kept" shows.
  for (const char* rejected : {"CONFIG", "<CONFIG><SMTPSERVER=nowhere><SMTPPORT=1>", "<CONFIG><A=1></OTHER>"}) {
    const auto answer = Library.Call(cmdSetConfig, rejected);
    EXPECT_EQ(answer.Result, -1) << rejected;
    EXPECT_EQ(answer.Buffer, u"") << rejected;  // no text
    EXPECT_EQ(Library.Call(cmdGetConfig).TextUtf8(), rejected);
  }
  ASSERT_EQ(Export({}).Result, 0);
  EXPECT_EQ(OnlyMail().HeaderUtf8("Subject"), "kept");
}

TEST_F(ExportDocument, AnyTypeOfStringIsAccepted) {
  ASSERT_EQ(Library.Call(cmdInit).Result, 0);
  // The outer tag is OTHER instead of CONFIG and the items are still read.
  const std::string other = "<OTHER><SMTPSERVER=127.0.0.1><SMTPPORT=" + std::to_string(Server.Port()) +
                            "><FROMADDRESS=f@example.com><RECIPIENT=o@example.com></OTHER>";
  ASSERT_EQ(Library.Call(cmdSetConfig, other).Result, 0);
  const auto answer = Export({});
  ASSERT_EQ(answer.Result, 0) << answer.BufferUtf8();
  EXPECT_EQ(Server.Messages().at(0).RcptTo, std::vector<std::string>{"o@example.com"});
}

TEST_F(ExportDocument, CompressedItemThatDoesNotInflateReachesTheGuard) {
  ASSERT_EQ(Library.Call(cmdInit).Result, 0);
  // The item claims to be compressed but does not inflate; the failure is not handled on the way
  // and comes back as the guard's "unexpected process exception (" text.
  const auto answer = Library.Call(cmdSetConfig, "<CONFIG><enc=mime><comp=true><QUJDREVG></CONFIG>");
  EXPECT_EQ(answer.Result, -1);
  EXPECT_EQ(answer.BufferUtf8().rfind("unexpected process exception (", 0), 0u) << answer.BufferUtf8();
}

TEST_F(ExportDocument, SetRecipient) {
  Init(Config());
  EXPECT_EQ(Library.Call(cmdSetRecipient, u"").Result, 0);  // empty: unchanged
  ASSERT_EQ(Export({}).Result, 0);
  EXPECT_EQ(Library.Call(cmdSetRecipient, u"new@example.com").Result, 0);
  ASSERT_EQ(Export({}).Result, 0);
  const auto messages = Server.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].RcptTo, std::vector<std::string>{"to@example.com"});
  EXPECT_EQ(messages[1].RcptTo, std::vector<std::string>{"new@example.com"});
}

TEST_F(ExportDocument, InitAfterConfigResetsServerAndLogin) {
  Init(Config());
  // A second 100 after 110 empties the configuration string and the server setting, so the next
  // export cannot connect.
  ASSERT_EQ(Library.Call(cmdInit).Result, 0);
  EXPECT_EQ(Library.Call(cmdGetConfig).Text, u"");
  // The server is empty again: nothing reaches the test server.
  EXPECT_EQ(Export({}).Result, -1);
  EXPECT_TRUE(Server.Messages().empty());
}

// The password travels in its stored form and logs in.
TEST_F(ExportDocument, PasswordFromItsStoredForm) {
  // The server expects this login over a plain connection; the password's ">" would end an item in
  // a plain string.
  TSmtpTestServer authServer(TSmtpTestServer::TOptions().Auth("clerk", "s3cret>x").AuthWithoutTls());
  TvxExportSettings s;
  s.SMTPSERVER = u"127.0.0.1";
  s.SMTPPORT = authServer.Port();
  s.FROMADDRESS = u"clerk@example.com";
  s.RECIPIENT = u"to@example.com";
  s.AUTHENTICATION = true;
  s.USERNAME = u"clerk";
  s.PASSWORD = u"s3cret>x";
  const std::string config = vxExportConfig::BuildConfigString(s);
  // BuildConfigString writes the password in its stored form: the plain text appears nowhere in
  // the string, yet the server below sees the login succeed.
  EXPECT_EQ(config.find("s3cret"), std::string::npos);
  ASSERT_EQ(Library.Call(cmdInit).Result, 0);
  // The built string is converted from ANSI to wide to UTF-8 before the call, as the fixture's
  // Call takes UTF-8 text.
  ASSERT_EQ(Library.Call(cmdSetConfig, WideToUtf8(AnsiToWide(config))).Result, 0);
  const auto answer = Export({});
  ASSERT_EQ(answer.Result, 0) << answer.BufferUtf8();
  EXPECT_EQ(authServer.Messages().at(0).Login, "clerk");
}

// A recipient written 'Name <address>' survives the string: it is written
// in the encoded form, which 110 decodes.
TEST_F(ExportDocument, ValueWithClosingBracketSurvivesTheString) {
  TvxExportSettings s;
  s.SMTPSERVER = u"127.0.0.1";
  s.SMTPPORT = Server.Port();
  s.FROMADDRESS = u"exports@example.com";
  s.RECIPIENT = u"to@example.com";
  s.SUBJECT = u"Mail for <to@example.com>";
  const std::string config = vxExportConfig::BuildConfigString(s);
  // The built string starts with the encoded form's header, since the subject's "<...>" could not
  // stand in a plain item.
  EXPECT_EQ(config.rfind("<CONFIG><enc=mime><comp=false>", 0), 0u) << config;
  Init(WideToUtf8(AnsiToWide(config)));
  ASSERT_EQ(Export({}).Result, 0);
  EXPECT_EQ(OnlyMail().HeaderUtf8("Subject"), "Mail for <to@example.com>");
}

// The export delivers to a server whose name's first address never
// answers: the next address is tried within the connect time-out (the
// library loaded before is used in the child).
class ExportThroughANameServer : public TExportFixture {};

TEST_F(ExportThroughANameServer, AFirstAddressThatNeverAnswersIsPassedOver) {
  using namespace std::chrono_literals;
  // The lambda runs in a child with a server reached through SilentFirstMailHost; the child
  // answers "skip" when its environment cannot set this up.
  const vxTest::TChildOutput output = vxTest::WithSilentFirstMailAddress([this](const TSmtpTestServer& server) {
    const auto start = std::chrono::steady_clock::now();
    Library.Call(cmdInit);
    Library.Call(cmdSetConfig, std::string("<CONFIG><SMTPSERVER=") + vxTest::SilentFirstMailHost + "><SMTPPORT=" +
                                   std::to_string(server.Port()) +
                                   "><FROMADDRESS=exports@example.com><RECIPIENT=to@example.com></CONFIG>");
    Library.Call(cmdNewDocument);
    Library.Call(cmdAddField, "SUBJECT=by the second address");
    const TExportLibrary::TAnswer answer = Library.Call(cmdExport);
    const auto messages = server.Messages();
    // The child's text packs the result, the failure text (empty on success), the received subject
    // and " (late)" past ten seconds, so the single expected string below proves delivery through
    // the second address within the time.
    return std::to_string(answer.Result) + " " + answer.BufferUtf8() + "; " +
           (messages.size() == 1 ? TReceivedMail(messages[0].Content).HeaderUtf8("Subject") : "no mail") +
           (std::chrono::steady_clock::now() - start > 10s ? " (late)" : "");
  });
  if (output.Text == "skip") GTEST_SKIP() << "no namespaces or no IPv6 loopback address for the test";
  EXPECT_EQ(output.ExitCode, 0);
  EXPECT_EQ(output.Text, "0 ; by the second address");
}

}  // namespace
