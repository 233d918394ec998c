// Deletes that keep what they remove: a subtree or a node's properties are
// first written as an export document into the host's backup folder, and
// nothing is deleted when that fails. Also the backups kept inside the tree
// below "/varlo/Classes/Backups", with their pruning.
//
// Both backup files go to the host's backup folder (the executable's folder
// is not writable here), each under a name of its own: two deletes within
// one millisecond must not overwrite the first one's backup, nor two
// backups in the tree share one node.
#include "configstore/vxConfigManager.h"
#include "core/vxConversion.h"
#include "core/vxDateTimeStamps.h"
#include "core/vxFilesPaths.h"
#include "core/vxToolsSystem.h"
#include "foundation/vxVarlo.h"
#include "platform/files/vxFileSystem.h"
#include "platform/time/vxDateUtils.h"

namespace {

constexpr char16_t BackupsRoot[] = u"/varlo/Classes/Backups";

// Stem + time stamp, with "_N" added while Exists says the name is taken.
template <class TExists>
ustring FreeStampedName(const ustring& Stem, const ustring& Suffix, TExists Exists) {
  const ustring stamped = Stem + TvxDateTime::CreateTimeStampStr();
  ustring name = stamped + Suffix;
  for (int n = 1; Exists(name); ++n) {
    const std::string number = TvxConversion::IntToStr(n);
    name = stamped + u"_" + ustring(number.begin(), number.end()) + Suffix;
  }
  return name;
}

}  // namespace

ustring TvxConfigManager::BackupBeforeDelete(const ustring& Key, const ustring& FileStem, bool SubNodes,
                                             bool NameTheFailure) {
  Message = ustring();
  bool written = false;
  ustring failure, fileName;
  try {
    fileName = FreeStampedName(TvxVarlo::GetBackupPath() + FileStem, u".xml", [](const ustring& Name) {
      return vxFileSystem::FileExists(Name);
    });
    {
      std::lock_guard<std::recursive_mutex> hold(DatabaseLock);
      if (FTransactionDepth > 0) FRunFiles.push_back(fileName);
    }
    written = Export(Key, fileName, SubNodes, false, ustring(), ustring(), ustring(), false, vxCE_UTF8, nullptr,
                     nullptr, vxPDT_PlainText, false, std::string(), false, ustring(), vxEFV_V1_5);
    failure = Message.Get();
  } catch (const Exception& e) {
    failure = e.Message();
  }
  if (written && failure.empty()) return fileName;
  if (failure.empty()) failure = u"the export wrote no file";
  throw Exception(NameTheFailure ? u"backup failed (" + failure + u")!" : ustring(u"backup failed!"));
}

bool TvxConfigManager::DeleteConfigTree(const ustring& Key) {
  return Guarded(false, [&] {
    const TIdType nodeId = CheckedNodeId(Key, false);
    Message = ustring();
    if (TrimKey(nodeId.WideStr()).empty()) return false;
    RemoveKeyFromCache(Key);
    SetDatabaseChangeState();
    // One transaction: a failure leaves the subtree whole, and what writers
    // commit below it meanwhile goes with it. An id the key cache kept for
    // a node that another store has removed (and perhaps made anew) since
    // names no row: the node is the one the table holds now.
    // The node deleted is the one standing at the key once no other
    // session changes it: one renamed away meanwhile stays.
    bool deleted = false;
    InTransaction([&] {
      constexpr int MostRuns = 10;
      TIdType standing = nodeId;
      for (int run = 1; run <= MostRuns && !IsTIdStringEmpty(standing); ++run) {
        if (HoldStandingNode(Key, standing)) {
          // The backup is of the node deleted, in the same transaction (an
          // export of a key that names no node would make it), once no other
          // session changes the subtree any more.
          if (BackupChanges) {
            HoldRows(standing, true);
            BackupBeforeDelete(Key, u"k7backup_" + TvxFiles::ConvertToFileName(Key) + u".", true, true);
          }
          deleted = DeleteSubtree(standing);
          return;
        }
        standing = Walk(Key, false, true, false);
      }
      // A call that fails says why.
      if (!IsTIdStringEmpty(standing))
        throw Exception(u"the configuration node " + Convert2VisKey(Key) + u" was moved by other writers while it was deleted");
    });
    // Keys cached meanwhile by other threads.
    RemoveKeyFromCache(Key);
    Message = ustring();
    return deleted;
  });
}

bool TvxConfigManager::DeleteNodeProperties(const ustring& Key) {
  return Guarded(false, [&] {
    Message = ustring();
    bool node = false;
    // One transaction: on SQLite it writes alone from its start, so the
    // backup holds what the delete deletes; a backup goes when the delete
    // fails, and stays when the commit's outcome is unknown.
    InTransaction([&] {
      // The node is made when missing; the backup is of the node the key
      // names now, once no other session changes its properties any more.
      WriteBelow(Key, true, [&](const TIdType& NodeId, const ustring& Unchecked) {
        node = !IsTIdStringEmpty(NodeId);
        if (!node) return;
        if (BackupChanges) {
          HoldRows(NodeId, false);
          BackupBeforeDelete(Key, u"k7backup.", false, false);
        }
        DeleteProperties(NodeId, Unchecked);
      });
    });
    Message = ustring();
    return node;
  });
}

bool TvxConfigManager::CreateBackup(const ustring& Key, const std::vector<ustring>& Properties,
                                    const ustring& Comment, int32_t MaxBackups, bool Persistent) {
  // True whatever failed (the failure stays in Message), as every write here.
  return Guarded(true, [&] {
    const ustring root = BackupsRoot + Convert2VisKey(Key);
    if (MaxBackups >= 0) {
      TConfigNodes items;
      GetChildNodes(root, items, false);
      int64_t excess = static_cast<int64_t>(items.size()) - MaxBackups;
      for (size_t i = 0; excess > 0 && i < items.size(); ++i) {
        bool ordinary = false;
        try {
          ordinary = !GetConfigValue(items[i].Key, u"Persistent", Variant(false), false).AsBoolean();
        } catch (const Exception&) {
          // A mark that is no truth value: keep that backup rather than guess.
        }
        if (!ordinary) continue;
        --excess;
        DeleteConfigTree(items[i].Key);
      }
    }
    // Two backups within one millisecond get nodes of their own.
    const ustring node =
        FreeStampedName(root + u"/Backup_", ustring(), [this](const ustring& Name) { return NodeExists(Name, false); });
    for (const ustring& name : Properties)
      if (ConfigValueExists(Key, name))
        SetConfigValue(node, name, GetConfigValue(Key, name, Variant::Null(), false), false);
    const TDateTime now = vxRuntime::Now();
    SetConfigValue(node, u"User", Variant(TvxTools::GetUserNameEx(8)));
    SetConfigValue(node, u"Date", GetConfigValue(Key, u"ChangeDate", Variant::FromDate(now), false));
    SetConfigValue(node, u"CreationDate", Variant::FromDate(now));
    if (Persistent) SetConfigValue(node, u"Persistent", Variant(true));
    if (!Comment.empty()) SetConfigValue(node, u"Comment", Variant(Comment));
    return true;
  });
}
