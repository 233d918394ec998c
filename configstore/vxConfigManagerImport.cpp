// The import: export documents (one file, or every document of a zip
// archive, in archive order) written into the store, with the records of
// imported packages and the customer's context help. Everything is written
// in one transaction, so a failed import leaves the store as it was, and
// read at one moment: beside other sessions the import comes wholly before
// or wholly after each of their transactions (one that changes what the
// import compares or writes after that moment makes the import run again,
// its documents read anew). Each document is read as it goes
// (TImportReader: its header, release and content checked on the way) and
// each value compared with the one stored, only a value that changes
// written (TImportWriter).
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "configstore/internal/vxConfigManagerImportReader.h"
#include "configstore/internal/vxConfigManagerImportWriter.h"
#include "configstore/vxConfigManager.h"
#include "configstore/vxImportArchive.h"
#include "core/vxFilesContent.h"
#include "core/vxFilesPaths.h"
#include "core/vxToolsEvo2.h"
#include "core/vxTypesValues.h"
#include "core/vxVersionTools.h"
#include "foundation/vxBase64.h"
#include "foundation/vxVarlo.h"
#include "foundation/vxVarloSeams.h"
#include "foundation/vxXML.h"
#include "platform/base/vxCodePage.h"
#include "platform/files/vxFileSystem.h"
#include "platform/files/vxRereadableInput.h"
#include "platform/time/vxDateUtils.h"

namespace {

constexpr char16_t ScriptsKey[] = u"VARLO/SCRIPTS/";  // prepared, upper-cased
constexpr char16_t PackageDetails[] = u"/varlo/Classes/Packages/Details";
constexpr char16_t PackageSummary[] = u"/varlo/Classes/Packages/Summary";
constexpr char16_t CustomerHelp[] = u"/varlo/Classes/Help/Context/Customer";

bool IsScriptNode(const ustring& Key) { return UpperStrW(Key).starts_with(ScriptsKey); }

// The product's release, read from the version block of the module once per
// process: a module's block does not change while it runs.
TvxVersion ProductRelease() {
  static std::mutex lock;
  static std::unordered_map<ustring, TvxVersion> known;  // by module file
  const ustring module = vxVarloSeams::ModuleFile();
  std::lock_guard<std::mutex> hold(lock);
  auto found = known.find(module);
  if (found == known.end()) found = known.emplace(module, TvxVarlo::GetProductTvxVersion()).first;
  return found->second;
}

// The store's TrackChanges on and its Username empty while the import runs:
// each write records the user and date the document gives.
class TImportSettings {
 public:
  explicit TImportSettings(TvxConfigManager& Store)
      : FStore(Store), FTrackChanges(Store.TrackChanges), FUsername(Store.Username.Get()) {
    Store.TrackChanges = true;
    Store.Username = ustring();
  }
  ~TImportSettings() {
    FStore.TrackChanges = FTrackChanges;
    FStore.Username = FUsername;
  }
  TImportSettings(const TImportSettings&) = delete;
  TImportSettings& operator=(const TImportSettings&) = delete;

 private:
  TvxConfigManager& FStore;
  bool FTrackChanges;
  ustring FUsername;
};

// Whether an input that came through a pipe, a FIFO or standard input
// (whose name, such as /dev/stdin, says nothing of it) begins as a zip
// archive does: a local file header, or the end record of an empty archive.
// A regular file is an archive by its name.
bool StartsAsZip(const vxFileSystem::TRereadableInput& Input) {
  char head[4];
  if (Input.ReadAt(head, sizeof head, 0) != static_cast<int64_t>(sizeof head)) return false;
  const std::string_view signature(head, sizeof head);
  return signature == std::string_view("PK\x03\x04", 4) || signature == std::string_view("PK\x05\x06", 4);
}

}  // namespace

bool TvxConfigManager::Import(const ustring& RootKey, const ustring& FileName, ustring& InfoText,
                              const TProgressCallBackProc& CallBack, bool Overwrite, bool UploadPackageData,
                              bool OnlyNodeCallback, bool KeepUserContent, bool IgnoreReleaseWarning) {
  if (!vxFileSystem::FileExists(FileName)) return false;
  const ustring rootKey = RootKey.empty() ? ustring() : PrepareKey(RootKey);
  InfoText.clear();
  const TImportSettings settings(*this);
  return Reported(false, [&] {
    // Each input is opened (a FIFO waits for its writer here) and, unless
    // it is a regular file, copied whole before any run holds the table:
    // every run reads the same bytes, and none waits for anything but the
    // store.
    std::optional<vxImportArchive::TImportArchive> archive;
    std::optional<vxFileSystem::TRereadableInput> document;  // FileName, when it is no archive
    vxFileSystem::TRereadableInput input = TImportReader::Open(FileName);
    if (LowerStrW(vxFileSystem::ExtractFileExt(FileName)) == u".zip" || (input.Copied() && StartsAsZip(input))) {
      // An archive is unpacked whole before any run into an unnamed file
      // of the import's own, through the descriptor opened above (of the
      // file, or of the copy of what is no regular file): an archive renamed
      // over the name meanwhile is not the one imported, and no /proc is
      // needed.
      archive.emplace(input.Fd(), FileName, TvxFiles::GetTempPath());
    } else {
      document.emplace(std::move(input));
    }
    const size_t documents = archive ? archive->Count() : 1;

    // A write that fails ends the import; the transaction takes back the rest.
    const auto written = [this](bool Result) {
      if (!Result) throw Exception(Message.Get());
    };
    // A test that fails says so in Message (it empties Message otherwise).
    const auto tested = [this](bool Result) {
      if (!Result && !Message.Get().empty()) throw Exception(Message.Get());
      return Result;
    };
    // Each document is read as it is written: a document that turns out bad
    // half-way leaves nothing, as the transaction takes back what it wrote.
    // A run after one that lost reads the same documents: the callback is
    // told each name once a call, none told by a run before again (unless
    // it wrote through this store in the run that lost). Its
    // places (each node, each property, in document order) are the same in
    // every run; those told are marked.
    std::vector<bool> told;
    // What the callback wrote through this store in a run that lost went
    // with the run: the next run tells it everything again, so its writes
    // are made again.
    bool callbackWrote = false;
    ustring infoText, description;
    InTransaction([&] {
      if (callbackWrote) told.clear();
      callbackWrote = false;
      infoText.clear();
      size_t place = 0;
      TImportWriter writer(*this, Overwrite && KeepUserContent);
      // A callback may write through this store: the writer then reads
      // again what it changed.
      vxData::TDataConnection& session = ADOConnection->Session();
      const auto tell = [&](size_t Place, const ustring& Name) {
        if (Place >= told.size()) told.resize(Place + 1);
        if (told[Place]) return;
        told[Place] = true;
        const int64_t changes = session.TotalChanges();
        CallBack(Name);
        if (session.TotalChanges() == changes) return;
        callbackWrote = true;
        writer.StoreChanged();
      };
      for (size_t index = 0; index < documents; ++index) {
        const ustring& file = archive ? archive->Name(index) : FileName;
        std::optional<vxFileSystem::TRereadableInput> entry;
        if (archive) entry.emplace(archive->Open(index));
        const vxFileSystem::TRereadableInput& input = archive ? *entry : *document;
        TImportReader reader(input, infoText, true, &ADOConnection->Session(), ADODataSet->CommandTimeout);
        Tk7PackageInformation info;
        // Read whole, a document is refused for an XML fault anywhere in it
        // before its header is looked at.
        reader.CheckHeader([&] {
          if (ReadPackageHeader(reader.Header(), info) == vxExportDocument::THeaderState::UnknownFileType)
            throw Exception(u"Unknown XML filetype!");
          const TvxVersion& required = info.ReleaseRequired;
          if (!IgnoreReleaseWarning && TvxVersionTools::CompareVersions(required, ProductRelease()) == vxVC_Newer)
            throw Exception(u"importing this package requires release " + TvxVersionTools::GetVersionStr(required) +
                            u" or higher!");
        });
        info.FileName = file;
        ustring lastContentRoot;  // prepared
        const auto contentKey = [&](const ustring& RootNode) {
          lastContentRoot = PrepareKey(RootNode);
          return rootKey.empty() || !info.Name.empty() ? lastContentRoot : rootKey;
        };
        TImportReader::TItem item;
        while (reader.Next(item, info.FormatVersion, contentKey)) {
          const ustring key = PrepareKey(item.Key);
          const ustring visible = Convert2VisKey(item.Key);
          if (CallBack && OnlyNodeCallback && !item.Again) tell(place, visible);
          ++place;
          writer.MakeNode(key);
          if (item.Properties.empty()) continue;
          const bool scripts = IsScriptNode(item.Key);
          if (info.IsPackage && scripts && !item.Again)
            tested(writer.Through([&] { return DeleteConfigValue(item.Key, u"Include", true); }));
          for (size_t i = 0; i < item.Properties.size(); ++i) {
            const vxExportDocument::TDocumentProperty& property = item.Properties[i];
            const size_t at = place++;
            // The stored text, when the reader knows it, goes to the writer
            // (and on to the database) as it is.
            std::optional<std::string> valueText;
            if (i < item.ValueTexts.size()) valueText = std::move(item.ValueTexts[i]);
            if (scripts && property.Name == u"Redirect") continue;
            const bool write = Overwrite ? !KeepUserContent || !writer.ChangedByUser(key, property.Name)
                                         : !writer.Exists(key, property.Name);
            if (!write) continue;
            if (CallBack && !OnlyNodeCallback) tell(at, visible + u"/" + property.Name);
            const bool described = property.Name == u"Description";
            const ustring help =
                !described ? ustring() : valueText ? Utf8ToWide(*valueText) : TvxTypes::VarToStr(property.Value);
            written(writer.Write(key, property.Name, property.Value, property.DataType, property.User,
                                 property.Changed, Overwrite, std::move(valueText)));
            if (!help.empty())
              written(writer.Through([&] { return SetConfigValue(CustomerHelp, visible + u"/", Variant(help)); }));
          }
        }
        description = info.Description;
        if (!info.IsPackage) continue;
        const ustring version = TvxVersionTools::GetVersionStr(info.Version);
        const ustring details = PackageDetails + Convert2VisKey(info.Name) + u"/" + version;
        const auto record = [&](const std::function<bool()>& Write) { written(writer.Through(Write)); };
        record([&] { return SetConfigValue(details, u"PackageName", Variant(info.Name)); });
        record([&] { return SetConfigValue(details, u"PackageVersion", Variant(version)); });
        record([&] { return SetConfigValue(details, u"PackageId", Variant(info.Id.WideStr())); });
        record([&] { return SetConfigValue(details, u"RootNode", Variant(Convert2VisKey(lastContentRoot))); });
        record([&] { return SetConfigValue(details, u"ImportDate", Variant::FromDate(vxRuntime::Now())); });
        if (UploadPackageData) {
          std::string bytes;
          if (!input.ReadAll(bytes)) throw Exception(u"streaming file " + file + u" failed!");
          record([&] {
            return SetConfigValue(details, u"PackageData", Variant(AnsiToWide(TvxBase64::StrToBase64(bytes, false))),
                                  TDataTypeStr(std::u16string_view(u"BINARY")));
          });
        }
        record([&] { return SetConfigValue(PackageSummary, info.Name, Variant(version)); });
      }
      writer.Flush();
    }, TIsolation::Snapshot);
    // The description of the package, unless the content carried one.
    InfoText = infoText.empty() ? description : infoText;
    Message = ustring();
    return true;
  });
}
