// A process that deletes one subtree of a store through the store's own
// DeleteConfigTree, without a backup file: the benchmarks measure what the
// deleting process takes.
// Usage: vx_delete_tree CONNECTION KEY
#include <exception>
#include <iostream>

#include "configstore/vxConfigManager.h"
#include "platform/base/vxCodePage.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: vx_delete_tree CONNECTION KEY\n";
    return 2;
  }
  try {
    TvxConfigManager store(false, Utf8ToWide(argv[1]), u"vx_configuration");
    if (!store.IsConnected()) {
      std::cerr << "vx_delete_tree: cannot open the store: " << WideToUtf8(store.Message.Get()) << "\n";
      return 1;
    }
    store.BackupChanges = false;
    if (!store.DeleteConfigTree(Utf8ToWide(argv[2]))) {
      std::cerr << "vx_delete_tree: nothing deleted: " << WideToUtf8(store.Message.Get()) << "\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "vx_delete_tree: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
