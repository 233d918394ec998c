// The composer against golden mails: a table of messages (fixed date, ids
// and time zone) whose mails were composed and kept as files in
// tests/platform/mail/golden/ when the whole mail was still composed as one
// string; the long ones are kept as their size and MD5 digest. Every way a
// mail leaves the composer (as bytes, saved as ".eml", written piece by
// piece into a sink, sent over SMTP) must give those bytes, and Python's
// email package must read the same message from both.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/base/vxCodePage.h"
#include "platform/base/vxMD5Digest.h"
#include "platform/mail/vxMime.h"
#include "platform/mail/vxSmtp.h"
#include "platform/time/vxDateUtils.h"
#include "support/vxMailGolden.h"
#include "support/vxSmtpTestServer.h"
#include "support/vxTestTempDir.h"
#include "support/vxTimeZoneGuard.h"

namespace {

// Fills size bytes with an xorshift sequence, taking the low 8 bits of the state after each step,
// so the same size and seed always give the same bytes; the golden files and the digests in the
// table depend on that.
std::string Pattern(size_t size, unsigned seed) {
  std::string data(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : data) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return data;
}

// Gives the digest as hex text, which is compared with the Digest column of the long mails.
std::string Md5(const std::string& bytes) {
  TMD5Digest digest;
  digest.Update(bytes.data(), bytes.size());
  return digest.HexText();
}

// An empty Digest means the mail is read from the golden file named after Name; otherwise only
// Size and Digest are checked.
struct TGolden {
  std::string Name;
  TMimeMessage Message;
  size_t Size = 0;  // the long ones: size and digest instead of a file
  std::string Digest;
};

// Fixed senders, message id and date keep every composed mail byte for byte the same. The date is
// 2024-03-15 plus 0.5 days plus 7/86400 days, that is 12:00:07 in the guarded time zone.
TMimeMessage Base(const std::u16string& subject) {
  TMimeMessage m;
  m.From = {u"Jürgen Müller", u"juergen@example.com"};
  m.Sender = m.From;
  m.ReplyTo = {{u"", u"juergen@example.com"}};
  m.To = {{u"", u"a@example.com"}, {u"Bob, Jr.", u"bob@example.com"}};
  m.Subject = subject;
  m.MessageId = u"vxMAPI20240315123456789" u"0123456789ABCDEF0123456789ABCDEF";
  m.Date = vxRuntime::EncodeDate(2024, 3, 15) + 0.5 + 7.0 / 86400.0;
  return m;
}

// Attachment files are written in Folder, their contents fixed by their sizes.
std::vector<TGolden> Table(const TTestTempDir& Folder) {
  // Writes Pattern(size, size) into Folder and returns the wide path, so a file's contents depend
  // on its size alone.
  const auto file = [&](const std::string& name, size_t size) {
    TTestTempDir::WriteBytes(Folder.File(name), Pattern(size, static_cast<unsigned>(size)));
    return Folder.WideFile(name);
  };
  std::vector<TGolden> table;

  {
    TMimeMessage m = Base(u"Plain text");
    // The body mixes non-ASCII letters, a bare LF, a line opening with a dot, a line too long for
    // quoted-printable and a blank before a CRLF, so the encoder's edge cases land in the golden
    // bytes.
    m.Body = u"Grüße aus München.\r\nA line ending in LF alone\n.a line opening with a dot\r\n"
             u"A line far longer than a line of quoted-printable may be, so that it is broken with soft line "
             u"breaks, trailing blank \r\n\r\nEnd.";
    table.push_back({"plain-text", m, 0, ""});
  }
  {
    TMimeMessage m = Base(u"HTML alone");
    m.ContentType = u"text/html";
    m.Body = u"<html><body><p>Grüße</p></body></html>";
    m.Priority = TMailPriority::Low;
    table.push_back({"html-alone", m, 0, ""});
  }
  {
    TMimeMessage m = Base(u"Rechnung Nr. 4711 – Größe und Übersicht über alle Anlagen, die diesem Schreiben beiliegen");
    m.ContentType = u"multipart/mixed";
    m.Cc = {{u"", u"c@example.com"}};
    m.Bcc = {{u"", u"hidden@example.com"}};
    m.Priority = TMailPriority::Highest;
    m.Body = u"Anbei die Dateien.";
    // Sizes 0 to 3 cover each base64 padding case. 57 bytes make one full base64 line of 76
    // characters, so 56, 58 and 114 sit just below, just above and at two lines.
    for (size_t size : {0u, 1u, 2u, 3u, 56u, 57u, 58u, 114u})
      m.Parts.push_back(TMimePart::AttachmentData(u"application/octet-stream", Pattern(size, static_cast<unsigned>(size)),
                                                  u"data-" + Utf8ToWide(std::to_string(size)) + u".bin"));
    m.Parts.push_back(TMimePart::AttachmentFile(u"application/pdf", file("a.pdf", 1000), u"Rechnung März 2024.pdf"));
    m.Parts.push_back(TMimePart::AttachmentFile(
        u"text/plain", file("b.txt", 171),
        u"A file name far too long for one line of a header, with blanks, commas, and \"quotes\" in it.txt"));
    table.push_back({"mixed-attachments", m, 0, ""});
  }
  {
    TMimeMessage m = Base(u"Related");
    m.Sender = {u"Office", u"office@example.com"};
    m.ContentType = u"multipart/related";
    m.Priority = TMailPriority::Lowest;
    m.Parts.push_back(TMimePart::TextPart(u"text/html", u"<html><body><img src=\"cid:logo1\"> Grüße</body></html>"));
    TMimePart image = TMimePart::AttachmentData(u"image/png", Pattern(300, 9), u"logo.png");
    image.ContentId = u"logo1";
    image.Inline = true;
    m.Parts.push_back(image);
    TMimePart named = TMimePart::AttachmentFile(u"image/jpeg", file("c.jpg", 2048), u"photo.jpg");
    named.Name = u"Das Foto";
    m.Parts.push_back(named);
    table.push_back({"related-inline", m, 0, ""});
  }
  {
    TMimeMessage m = Base(u"");
    m.Parts.push_back(TMimePart::AttachmentFile(u"application/zip", file("d.zip", 4000), u"d.zip"));
    table.push_back({"attachment-alone", m, 0, ""});
  }
  // Long attachments, across every size a piece of the work may have.
  {
    TMimeMessage m = Base(u"Long file");
    m.Body = u"See the file.";
    m.Parts.push_back(TMimePart::AttachmentFile(u"application/pdf", file("long1.pdf", 65543), u"long1.pdf"));
    m.Parts.push_back(TMimePart::AttachmentFile(u"application/pdf", file("long2.pdf", 300001), u"long2.pdf"));
    table.push_back({"long-files", m, 501151, "7AB7A214252F1AE1DFFC758A7D2EB753"});
  }
  {
    TMimeMessage m = Base(u"Long data");
    m.Parts.push_back(TMimePart::AttachmentData(u"application/octet-stream", Pattern(1048583, 3), u"long.bin"));
    // 1048576 * 2 + 1 is 2097153 bytes, one byte past two whole mebibytes.
    m.Parts.push_back(TMimePart::AttachmentFile(u"application/octet-stream", file("long3.bin", 1048576 * 2 + 1),
                                                u"long3.bin"));
    table.push_back({"long-data", m, 4305504, "6F55428F678F491D73D65006A2761C54"});
  }
  return table;
}

}  // namespace

TEST(MimeGolden, EveryWayOutGivesTheGoldenBytes) {
  // Pins the time zone so that the Date header renders the same text on every machine.
  const TTimeZoneGuard zone("Europe/Berlin");
  TTestTempDir folder("vx-mime-golden");
  TSmtpTestServer server;
  std::vector<std::pair<std::string, std::string>> pairs;
  std::vector<std::string> names;
  for (const TGolden& g : Table(folder)) {
    SCOPED_TRACE(g.Name);
    const std::string composed = vxTest::SameBoundaries(g.Message.Compose().ToBytes());
    g.Message.SaveToFile(folder.WideFile(g.Name + ".eml"));
    const std::string saved = vxTest::SameBoundaries(TTestTempDir::ReadBytes(folder.File(g.Name + ".eml")));
    std::string golden;
    // Only mails kept as files go into pairs and names for the Python comparison. The long mails
    // are checked by size and digest alone.
    if (g.Digest.empty()) {
      golden = vxTest::ReadGolden("platform/mail/golden/" + g.Name + ".eml");
      EXPECT_EQ(composed, golden);
      pairs.emplace_back(golden, saved);
      names.push_back(g.Name);
    } else {
      EXPECT_EQ(composed.size(), g.Size);
      EXPECT_EQ(Md5(composed), g.Digest);
    }
    // Saving to ".eml" must give the same bytes as composing in memory.
    EXPECT_EQ(saved, composed);
    // Written through a small buffer, in the pieces the sink gets; the length
    // known beforehand.
    const TComposedMail mail = g.Message.ComposeMail();
    std::string streamed;
    // The sink takes a 4096-byte buffer, so the mail reaches the callback in pieces. Flush comes
    // after WriteTo, before streamed is compared.
    TBufferedMailSink sink([&streamed](std::string_view piece) { streamed += piece; }, 4096);
    mail.WriteTo(sink, /*WithoutBcc=*/false);
    sink.Flush();
    EXPECT_EQ(vxTest::SameBoundaries(streamed), composed);
    // The header's length plus BodySize must add up to the whole mail, so the length is known
    // before any byte is written.
    EXPECT_EQ(mail.Header.ToBytes().size() + mail.BodySize(), composed.size());
    EXPECT_EQ(vxTest::SameBoundaries(mail.ToBytes()), composed);

    TSmtpClient client;
    client.Host = "127.0.0.1";
    client.Port = server.Port();
    client.HeloName = "client.test";
    // Each mail is sent over its own connection. The last message the test server holds is the one
    // just sent.
    client.Connect();
    client.SendMessage(g.Message);
    client.Disconnect();
    const std::string sent = vxTest::SameBoundaries(server.Messages().back().Content);
    // Mails kept as files are compared on the wire against the golden text, and the long ones
    // against the composed bytes.
    EXPECT_EQ(sent, vxTest::OnTheWire(g.Digest.empty() ? golden : composed));
  }
  const std::string verdicts = vxTest::PythonComparesMails(pairs, names);
  std::string expected;
  // One "same <name>" line is expected for each mail kept as a file, in table order.
  for (const std::string& name : names) expected += "same " + name + "\n";
  EXPECT_EQ(verdicts, expected);
}
