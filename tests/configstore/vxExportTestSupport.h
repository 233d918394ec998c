// What the export and import tests share: the export's many arguments with
// their usual values, an outline of a written document (every element with
// its attributes and text) to compare in one line, and the documents,
// package attributes and zip archives the imports are fed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "configstore/vxConfigManager.h"
#include "configstore/vxExportDocument.h"
#include "platform/base/vxCodePage.h"
#include "platform/xml/vxXmlDocument.h"
#include "support/vxRunProgram.h"
#include "support/vxTestTempDir.h"

namespace vxStoreTest {

struct TExportArguments {
  ustring RootKey{};
  ustring FileName{};
  bool SubNodes = true;
  bool AsPackage = false;
  ustring PackageName{};
  ustring PackageVersion{};
  ustring InfoText{};
  bool OverwritePackage = false;
  TCharEncodeType Encoding = vxCE_UTF8;
  TProgressCallBackProc CallBack{};
  const TStrings* ValidProperties = nullptr;
  TvxPackageDescriptionType InfoTextType = vxPDT_PlainText;
  bool PWProtectScripts = false;
  std::string ScriptPassword{};
  bool IncludeChangeInfos = false;
  ustring ReleaseRequired{};
  TvxExportFormatVersion FormatVersion = vxEFV_V1_5;
};

inline bool RunExport(TvxConfigManager& Store, const TExportArguments& A) {
  return Store.Export(A.RootKey, A.FileName, A.SubNodes, A.AsPackage, A.PackageName, A.PackageVersion, A.InfoText,
                      A.OverwritePackage, A.Encoding, A.CallBack, A.ValidProperties, A.InfoTextType,
                      A.PWProtectScripts, A.ScriptPassword, A.IncludeChangeInfos, A.ReleaseRequired, A.FormatVersion);
}

// The elements below the document element, one a line, indented by depth:
// the name, each attribute as name=value, and ": " + the text of a leaf.
// Attributes named in Skip are left out (ids, dates and hashes that change).
inline void OutlineOf(const TXMLNode& Element, int Depth, const std::vector<ustring>& Skip, std::string& Out) {
  for (const TXMLNode& child : Element.ChildNodes()) {
    if (child.NodeType() != ntElement) continue;
    Out += std::string(2 * Depth, ' ') + WideToUtf8(child.NodeName());
    for (const auto& [name, value] : child.Attributes())
      if (std::find(Skip.begin(), Skip.end(), name) == Skip.end()) Out += " " + WideToUtf8(name + u"=" + value);
    bool leaf = true;
    for (const TXMLNode& grandchild : child.ChildNodes()) leaf = leaf && grandchild.NodeType() != ntElement;
    if (leaf && child.HasChildNodes()) Out += ": " + WideToUtf8(child.Text());
    Out += "\n";
    if (!leaf) OutlineOf(child, Depth + 1, Skip, Out);
  }
}

inline std::string Outline(const std::string& File, const std::vector<ustring>& Skip = {}) {
  TXMLDocument doc;
  doc.LoadFromXML(TTestTempDir::ReadBytes(File));
  std::string out;
  OutlineOf(doc.DocumentElement(), 0, Skip, out);
  return out;
}

// A document of Content given as XML text, with the root's attributes.
inline std::string Document(const std::string& Content,
                            const std::string& RootAttributes = "FormatVersion=\"1.5\" Type=\"Default\"") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><k7Document " + RootAttributes + ">" + Content + "</k7Document>";
}

// The root attributes of a package whose hash matches.
inline std::string PackageAttributes(const std::string& Name, const std::string& Version,
                                     const std::string& Release = "") {
  const std::string id = "0123456789ABCDEF0123456789ABCDEF";
  const std::string date = "2024-01-31 12:00:00";
  const std::string hash = vxExportDocument::PackageHash(Utf8ToWide(Name), Utf8ToWide(Version), Utf8ToWide(id),
                                                         Utf8ToWide(date));
  return "FormatVersion=\"1.5\" Type=\"Package\" PackageName=\"" + Name + "\" PackageVersion=\"" + Version +
         "\" PackageDate=\"" + date + "\" PackageId=\"" + id + "\" Hash=\"" + hash + "\" ReleaseRequired=\"" +
         Release + "\"";
}

// A zip archive at Path of the entries (name, bytes), in order, written by
// Python's zipfile: compressed, or stored when Deflated is false.
inline void Zip(const std::string& Path, const std::vector<std::pair<std::string, std::string>>& Entries,
                bool Deflated = true) {
  const TTestTempDir sources("vxzipentries");
  std::vector<std::string> args = {"/usr/bin/python3", "-c",
                                   "import sys, zipfile\n"
                                   "method = zipfile.ZIP_DEFLATED if sys.argv[2] == 'deflated' else zipfile.ZIP_STORED\n"
                                   "with zipfile.ZipFile(sys.argv[1], 'w', method) as z:\n"
                                   "  for i in range(3, len(sys.argv), 2):\n"
                                   "    z.writestr(sys.argv[i], open(sys.argv[i + 1], 'rb').read())\n",
                                   Path, Deflated ? "deflated" : "stored"};
  for (const auto& [entry, bytes] : Entries) {
    const std::string source = sources.File("entry" + std::to_string(args.size()));
    TTestTempDir::WriteBytes(source, bytes);
    args.push_back(entry);
    args.push_back(source);
  }
  const vxTest::TProgramResult made = vxTest::RunProgram(args);
  ASSERT_EQ(made.ExitStatus, 0) << made.Output;
}

// A zip archive at Path of one stored entry Name holding Bytes, a byte of
// whose data is changed afterwards: it opens, but the entry cannot be read
// (its checksum fails).
inline void DamagedZip(const std::string& Path, const std::string& Name, const std::string& Bytes) {
  ASSERT_NO_FATAL_FAILURE(Zip(Path, {{Name, Bytes}}, false));
  std::string archive = TTestTempDir::ReadBytes(Path);
  const size_t data = archive.find(Bytes);
  ASSERT_NE(data, std::string::npos);
  archive[data] ^= 0x20;
  TTestTempDir::WriteBytes(Path, archive);
}

}  // namespace vxStoreTest
