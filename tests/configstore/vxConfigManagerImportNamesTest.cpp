// The names met below the nodes of a document being imported, on both
// databases: a name met twice in one set is found whether the set is held in
// memory or went into the session's temporary table, in the export's order
// or out of it, names of any length; sets are apart from each other, and
// from those of an import before on the same session, whether its
// transaction was taken back or not.
#include <gtest/gtest.h>

#include <string>

#include "configstore/internal/vxConfigManagerImportNames.h"
#include "platform/base/vxCodePage.h"
#include "tests/configstore/vxConfigStoreFixture.h"

namespace {

using namespace vxStoreTest;

class ImportNames : public StoreTest {};

ustring Name(int Index) { return Utf8ToWide("n" + std::to_string(10000 + Index)); }

TEST_P(ImportNames, ANameMetTwiceInASetIsFoundInMemoryAndBeyondIt) {
  TADOConnection connection(Database().ConnectionString());
  for (const size_t bytes : {size_t(1) << 30, size_t(0)}) {
    SCOPED_TRACE(bytes == 0 ? "in the table" : "in memory");
    // The first round's transaction is taken back (the table with it).
    for (int round = 0; round < 3; ++round) {
      connection.Execute(u"BEGIN");
      TImportNames names(&connection.Session(), 30, bytes);
      const uint64_t first = names.Open(), second = names.Open();
      // In order, then each again, then names out of order.
      for (int i = 0; i < 3000; i += 2) EXPECT_TRUE(names.Add(first, Name(i))) << i;
      for (const int i : {0, 1000, 2998}) EXPECT_FALSE(names.Add(first, Name(i))) << i;
      for (int i = 2999; i > 0; i -= 2) EXPECT_TRUE(names.Add(first, Name(i))) << i;
      for (const int i : {1, 1001, 2999, 2}) EXPECT_FALSE(names.Add(first, Name(i))) << i;
      EXPECT_TRUE(names.Add(first, u""));
      EXPECT_FALSE(names.Add(first, u""));
      EXPECT_TRUE(names.Add(first, u"a b\u00E4\U0001F600"));
      EXPECT_FALSE(names.Add(first, u"a b\u00E4\U0001F600"));
      // Longer than any name the store holds (and than an index takes).
      const ustring longName(100000, u'x');
      EXPECT_TRUE(names.Add(first, longName));
      EXPECT_FALSE(names.Add(first, longName));
      // Another set holds names of its own, and so does one opened later.
      EXPECT_TRUE(names.Add(second, Name(0)));
      EXPECT_TRUE(names.Add(second, u""));
      names.Close(first);
      const uint64_t third = names.Open();
      EXPECT_TRUE(names.Add(third, Name(1000)));
      EXPECT_FALSE(names.Add(third, Name(1000)));
      connection.Execute(round == 0 ? u"ROLLBACK" : u"COMMIT");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ImportNames, ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL), BackendName);

}  // namespace
