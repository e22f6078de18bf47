/*
 * Checks reading numbered resources from a pair of archives, from the arithmetic that places an id
 * up to streams and waiting file operations. The archive cases write both files into the install
 * folder of a temp tree, open them together and then bind views or streams by id; a read is
 * bounded by its resource, not by the file. Broken archives must be refused as a pair with one
 * logged reason. The last cases leave the archives and open plain files by location, with hooks
 * recording each pass of the waiting loop through a shared recorder.
 */
#include "data/resources/resource_archives.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/file_wait.h"
#include "platform/clock.h"
#include "tests/data/resources/resource_test_support.h"
#include "tools/mkdata/writers/byte_writer.h"

namespace {

using orvex::test::Pattern;
using orvex::test::ResourceTest;

// The first archive holds ids 0 to 501, the second the 828 ids from 502 on, so 1329 has index 1329
// - 502 = 827. For an id outside the range both outputs keep what the caller had in them, here -7.
TEST(LocateResourceTest, BoundaryTable) {
  struct Row {
    int id;
    int archive;
    int index;
  };
  const Row rows[] = {{0, 0, 0}, {501, 0, 501}, {502, 1, 0}, {1329, 1, 827}, {1330, -7, -7}, {-1, -7, -7}};
  for (const Row& row : rows) {
    int archive = -7;
    int index = -7;
    LocateResource(row.id, &archive, &index);
    EXPECT_EQ(row.archive, archive) << row.id;
    EXPECT_EQ(row.index, index) << row.id;
  }
}

// Arguments are size, position and count. A count above the whole size gives 0 even at position 0,
// while a smaller one that runs past the end is cut: 25 - 10 = 15.
TEST(ClampResourceReadTest, Rules) {
  EXPECT_EQ(25u, ClampResourceRead(25, 0, 25));
  EXPECT_EQ(0u, ClampResourceRead(25, 0, 26));    // larger than the whole resource
  EXPECT_EQ(15u, ClampResourceRead(25, 10, 20));  // cut at the end
  EXPECT_EQ(0u, ClampResourceRead(25, 25, 1));
  // Position plus count wraps to 0 in 32 bits here, so a plain sum compared with the size would
  // let this read through.
  EXPECT_EQ(0u, ClampResourceRead(25, 0xFFFFFFFFu, 1));
}

class ArchiveTest : public ResourceTest {
 protected:
  // Keeps the log lines that name one of the two archive files, so other output does not upset the
  // count of reasons.
  std::vector<std::string> ReasonLines() {
    std::vector<std::string> lines;
    for (const std::string& line : TakeLog()) {
      if (line.find("resfiles_0") != std::string::npos) lines.push_back(line);
    }
    return lines;
  }
};

// Three resources side by side (block size 1), the middle one 25 bytes.
TEST_F(ArchiveTest, ReadsNeverReachTheNeighbours) {
  // The neighbours are solid runs of B and A, so a read that strays out of the middle resource
  // shows up in the bytes.
  const std::string before = std::string(40, 'B');
  const std::string middle = Pattern(25, 9);
  const std::string after = std::string(40, 'A');
  mkdata::LinkArchiveOptions options;
  options.block_size = 1;
  WriteArchive(0, mkdata::WriteLinkArchive({{10, before}, {11, middle}, {12, after}}, 502, options));
  // The second archive has no data here but must still exist with its 828 entries, because the two
  // are opened as a pair.
  WriteArchive(1, mkdata::WriteLinkArchive({}, 828));
  ASSERT_EQ(1, OpenResourceArchives());

  CResManFileInputStream stream;
  ASSERT_TRUE(stream.OpenResource(11));
  EXPECT_EQ(25u, stream.view().GetSize());
  std::string buffer(40, '.');
  // The whole resource.
  EXPECT_EQ(25u, stream.ReadBytes(buffer.data(), 0, 25, false));
  EXPECT_EQ(middle, buffer.substr(0, 25));
  // One byte more than the resource: refused, nothing read.
  stream.SeekTo(0);
  buffer.assign(40, '.');
  uint32_t count = 99;
  EXPECT_EQ(0, stream.view().ReadAsync(buffer.data(), 26, &count, false));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(std::string(40, '.'), buffer);
  EXPECT_EQ(0u, stream.view().position());
  // A read running past the end is cut there and fails.
  stream.SeekTo(10);
  // A failed read can still deliver data: 15 bytes are copied, the position moves to 25 and the
  // result is 0. The count tells how much of the buffer is valid.
  EXPECT_EQ(0, stream.view().ReadAsync(buffer.data(), 20, &count, false));
  EXPECT_EQ(15u, count);
  EXPECT_EQ(25u, stream.view().position());
  EXPECT_EQ(middle.substr(10), buffer.substr(0, 15));
  EXPECT_EQ(std::string(25, '.'), buffer.substr(15));
  // At the end.
  uint8_t byte = 0x55;
  // On failure the output byte is left alone.
  EXPECT_EQ(0, stream.ReadByte(&byte));
  EXPECT_EQ(0x55, byte);
  // Skip reports what it was asked to skip; reads after it give nothing.
  stream.SeekTo(3);
  // The skip is not cut at the end: from 3 it goes to 103, though the resource has 25 bytes.
  EXPECT_EQ(100u, stream.Skip(100));
  EXPECT_EQ(0u, stream.Read(reinterpret_cast<uint8_t*>(buffer.data()), 0, 1));
  // A relative move back in.
  EXPECT_EQ(static_cast<uint32_t>(-100), stream.view().Seek(-100, 1));
  EXPECT_EQ(1, stream.ReadByte(&byte));
  EXPECT_EQ(static_cast<uint8_t>(middle[3]), byte);
  // ReadResourceBytes by id.
  EXPECT_EQ(0, ReadResourceBytes(11, 0, 26, buffer.data(), &count));
  EXPECT_EQ(1, ReadResourceBytes(12, 0, 40, buffer.data(), &count));
  EXPECT_EQ(after, buffer);
  // A null destination is refused even though the range itself is valid.
  EXPECT_EQ(0, ReadResourceBytes(11, 0, 1, nullptr, &count));
}

TEST_F(ArchiveTest, UnboundViewsAndStreamsFailSoftly) {
  // No archives at all.
  CResManFileInputStream unopened;
  uint8_t buffer[8] = {};
  EXPECT_EQ(0u, unopened.Read(buffer, 0, 8));
  EXPECT_FALSE(unopened.OpenResource(0));
  CFileResMan view;
  EXPECT_EQ(0u, view.GetSize());
  EXPECT_EQ(static_cast<uint32_t>(-1), view.Seek(0, 0));

  WriteArchives({{0, "zero"}, {1329, "last"}});
  ASSERT_EQ(1, OpenResourceArchives());
  // Opening the archives does not revive a stream whose earlier open failed; it has to be opened
  // again.
  EXPECT_EQ(0u, unopened.Read(buffer, 0, 8));
  EXPECT_EQ(0, view.BindResource(RESOURCE_COUNT));
  EXPECT_EQ(0, view.BindResource(-1));
  EXPECT_EQ(0, view.Write("x", 1, nullptr));
  ASSERT_EQ(1, view.BindResource(1329));
  EXPECT_TRUE(view.IsOpen());
  uint32_t count = 0;
  EXPECT_EQ(1, view.Read(buffer, 4, &count));
  EXPECT_EQ("last", std::string(reinterpret_cast<char*>(buffer), 4));
  // Close unbinds the view, which then reports size 0 like one that was never bound.
  EXPECT_EQ(1, view.Close());
  EXPECT_FALSE(view.IsOpen());
  EXPECT_EQ(0u, view.GetSize());
}

TEST_F(ArchiveTest, RefusedArchivesLogTheirReason) {
  const std::string good0 = mkdata::WriteLinkArchive({{5, "five"}}, 502);
  const std::string good1 = mkdata::WriteLinkArchive({{5, "five"}}, 828);
  // Overwrites bytes in place, so the file keeps its length. The rows use offset 0 for the magic,
  // 4 for the entry count and 8 for the block size.
  auto with = [](std::string s, size_t at, const std::string& bytes) { return s.replace(at, bytes.size(), bytes); };
  struct Case {
    const char* name;
    std::string archive0;
    std::string archive1;  // empty: no file
    const char* reason;
  };
  const Case cases[] = {
      {"missing second archive", good0, "", "resfiles_01.bin: cannot open "},
      {"magic LINX", with(good0, 0, "LINX"), good1, "resfiles_00.bin: not a LINK archive"},
      {"501 entries", mkdata::WriteLinkArchive({}, 501), good1, "resfiles_00.bin: 501 entries, needs 502"},
      {"827 entries", good0, mkdata::WriteLinkArchive({}, 827), "resfiles_01.bin: 827 entries, needs 828"},
      {"directory past the end", good0, with(good1, 4, mkdata::Le32Bytes(100000)),
       "resfiles_01.bin: directory of 100000 entries runs past the end"},
      {"block size 0", with(good0, 8, mkdata::Le32Bytes(0)), good1, "resfiles_00.bin: block size 0"},
      {"6-byte file", "LINK\x01\x02", good1, "resfiles_00.bin: 6 bytes, too short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteArchive(0, c.archive0);
    // Each row starts without a second archive, so an empty archive1 means no file whatever the
    // row before it wrote.
    std::remove(tree_.Path(std::string(orvex::test::kInstallFolder) + kResourceArchiveNames[1]).c_str());
    if (!c.archive1.empty()) WriteArchive(1, c.archive1);
    // Drops what was logged so far, so that the single reason line expected below belongs to this
    // open.
    TakeLog();
    EXPECT_EQ(0, OpenResourceArchives());
    // A refused open leaves no archive object and no memory taken from the pool, whichever of the
    // two files was at fault.
    EXPECT_EQ(nullptr, g_resource_archives);
    EXPECT_EQ(0, g_memory_pool1.GetUsedSize());
    const std::vector<std::string> lines = ReasonLines();
    ASSERT_EQ(1u, lines.size());
    // Compared as a prefix, since the line may go on after the reason, as it does after "cannot
    // open ".
    EXPECT_EQ(0u, lines[0].find(c.reason)) << lines[0];
    EXPECT_EQ('\n', lines[0].back());
  }
  // More entries than needed are fine.
  WriteArchive(0, mkdata::WriteLinkArchive({{5, "five"}}, 600));
  WriteArchive(1, good1);
  ASSERT_EQ(1, OpenResourceArchives());
  EXPECT_EQ(600u + 828u, g_resource_archives->total_count);
  uint32_t count = 0;
  char buffer[4];
  // The 98 surplus entries of the first archive do not shift the ids: 507 is still entry 507 - 502
  // = 5 of the second archive.
  EXPECT_EQ(1, ReadResourceBytes(507, 0, 4, buffer, &count));
  EXPECT_EQ("five", std::string(buffer, 4));
}

TEST_F(ArchiveTest, AnEntryBeyondTheFileFailsToBind) {
  mkdata::LinkArchiveOptions options;
  // The start is exactly 2^32 bytes, so an offset kept in 32 bits would wrap to 0 and read the
  // head of the archive instead of failing.
  options.raw_entries[20] = {0x200000, 16};  // 4 GiB in
  WriteArchive(0, mkdata::WriteLinkArchive({{19, "nineteen"}, {21, "twenty-one"}}, 502, options));
  WriteArchive(1, mkdata::WriteLinkArchive({}, 828));
  // Entries are not checked against the file length at this point; the bad one fails when it is
  // bound, and its neighbours stay readable.
  ASSERT_EQ(1, OpenResourceArchives());
  CResManFileInputStream stream;
  EXPECT_FALSE(stream.OpenResource(20));
  char buffer[16];
  uint32_t count = 0;
  EXPECT_EQ(0, ReadResourceBytes(20, 0, 16, buffer, &count));
  // The stream that just failed is used again, and then moved from 19 to 21 without a Close
  // between.
  ASSERT_TRUE(stream.OpenResource(19));
  EXPECT_EQ(8u, stream.ReadBytes(buffer, 0, 8, false));
  EXPECT_EQ("nineteen", std::string(buffer, 8));
  ASSERT_TRUE(stream.OpenResource(21));
  EXPECT_EQ(10u, stream.ReadBytes(buffer, 0, 10, true));
  EXPECT_EQ("twenty-one", std::string(buffer, 10));
}

TEST_F(ArchiveTest, InterleavedStreamsEachReadTheirOwnBytes) {
  std::map<uint32_t, std::string> by_id;
  // The first and last id of each archive and one in between. Length and pattern both depend on
  // the id, so bytes from the wrong resource differ.
  const int ids[] = {0, 7, 501, 502, 1329};
  for (int id : ids)
    by_id[static_cast<uint32_t>(id)] = Pattern(3000 + static_cast<size_t>(id), static_cast<uint32_t>(id));
  WriteArchives(by_id);
  ASSERT_EQ(1, OpenResourceArchives());
  std::vector<std::unique_ptr<CResManFileInputStream>> streams;
  std::vector<std::string> got(5);
  for (int id : ids) {
    streams.push_back(std::make_unique<CResManFileInputStream>());
    ASSERT_TRUE(streams.back()->OpenResource(id));
  }
  // Chunks run from 1 to 17 bytes and differ between streams in each round. A stream asks for at
  // most 1826 bytes in 200 rounds, less than the 3000 of the shortest resource, so none reaches
  // its end.
  for (size_t round = 0; round < 200; ++round) {
    for (size_t s = 0; s < streams.size(); ++s) {
      char chunk[17];
      const uint32_t n =
          streams[s]->Read(reinterpret_cast<uint8_t*>(chunk), 0, 1 + static_cast<uint32_t>((round + s) % 17));
      got[s].append(chunk, n);
    }
  }
  for (size_t s = 0; s < streams.size(); ++s) {
    const std::string& want = by_id[static_cast<uint32_t>(ids[s])];
    EXPECT_EQ(want.substr(0, got[s].size()), got[s]) << ids[s];
  }
  // Closing and destroying one leaves the archive usable by the others.
  streams[2]->Close();
  // Streams 3 and 4, ids 502 and 1329, both read from the second archive. Destroying one must not
  // close the file under the other.
  streams[3].reset();
  streams[4]->SeekTo(0);
  char buffer[64];
  EXPECT_EQ(64u, streams[4]->ReadBytes(buffer, 0, 64, false));
  EXPECT_EQ(by_id[1329].substr(0, 64), std::string(buffer, 64));
  CResManFileInputStream again;
  ASSERT_TRUE(again.OpenResource(502));
  EXPECT_EQ(64u, again.ReadBytes(buffer, 0, 64, false));
  EXPECT_EQ(by_id[502].substr(0, 64), std::string(buffer, 64));
}

TEST_F(ArchiveTest, OpenAsyncMapsLocations) {
  const std::string name = "where.bin";
  tree_.WriteFile(std::string(orvex::test::kInstallFolder) + name, "install");
  tree_.WriteFile("documents/Hollowick/OrvexVS/SAVEDATA/" + name, "save");
  tree_.WriteFile("documents/Hollowick/OrvexVS/" + name, "user");
  tree_.WriteFile(name, "bare");
  struct Row {
    int location;
    const char* content;  // null: the open fails
  };
  // The same name exists in four folders and the content tells which was opened. Location 5 fails
  // although the file is there in the others; 9 and 3 use the name as given.
  const Row rows[] = {{0, "install"}, {2, "save"}, {5, nullptr}, {6, "user"}, {9, "bare"}, {3, "bare"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.location);
    for (bool wait : {false, true}) {
      CAFile file;
      const int ok = file.OpenAsync(name.c_str(), 0, row.location, wait);
      ASSERT_EQ(row.content ? 1 : 0, ok);
      if (!row.content) {
        EXPECT_FALSE(file.IsOpen());
        continue;
      }
      char buffer[16] = {};
      uint32_t count = 0;
      ASSERT_EQ(1, file.ReadAsync(buffer, sizeof(buffer), &count, wait));
      EXPECT_EQ(row.content, std::string(buffer, count));
    }
  }
}

// Hooks that record each pass of a waiting loop; the file-wait hook opens
// the worker gate on its third call and lets the request settle.
struct WaitRecorder {
  std::vector<std::string> events;
  orvex::test::WorkerGate* gate = nullptr;
  hvgl::FileSystemRoot* root = nullptr;
  const CAFile* file = nullptr;
  int busy_state = 0;
  int wait_calls = 0;
};
// The hooks are plain functions without arguments, so they reach the running test's recorder
// through this pointer. It must be set before they are installed.
WaitRecorder* g_recorder = nullptr;

// The sign records whether g_file_wait_active was set during the call.
void IndicatorHook() { g_recorder->events.push_back(g_file_wait_active ? "indicator+" : "indicator-"); }

void FileWaitHookForTest() {
  WaitRecorder& r = *g_recorder;
  r.events.push_back(g_file_wait_active ? "wait+" : "wait-");
  // The first two calls return with the worker still held, which forces two more passes of the
  // loop.
  if (++r.wait_calls != 3) return;
  r.gate->Open();
  int error = 0;
  // Waits until the request has left its busy state, so the loop ends after this third pass.
  // Without it the number of passes would depend on the speed of the worker. The bound keeps a
  // stuck request from hanging the test.
  for (int i = 0; i < 20000 && r.root->GetState(r.file->GetHandle(), &error) == r.busy_state; ++i) {
    platform::Clock::SleepMs(1);
  }
}

TEST_F(ArchiveTest, WaitingOpenAndReadPumpOncePerPass) {
  tree_.WriteFile(std::string(orvex::test::kInstallFolder) + "wait.bin", Pattern(5000, 3));
  WaitRecorder recorder;
  recorder.gate = &gate_;
  recorder.root = root_;
  g_recorder = &recorder;
  SetLoadingIndicatorHook(&IndicatorHook);
  SetFileWaitHook(&FileWaitHookForTest);
  const std::vector<std::string> three_passes = {"indicator+", "wait+", "indicator+", "wait+", "indicator+", "wait+"};

  CAFile file;
  // Set before the open, because the hook asks for the file's handle while OpenAsync is still
  // waiting.
  recorder.file = &file;
  recorder.busy_state = hvgl::kFileStateOpening;
  // Closed before the request is made, or the worker could finish before the first pass.
  gate_.Close();
  ASSERT_EQ(1, file.OpenAsync("wait.bin", 0, FILE_LOC_INSTALL, true));
  EXPECT_EQ(three_passes, recorder.events);
  EXPECT_EQ(0, g_file_wait_active);

  recorder.events.clear();
  recorder.wait_calls = 0;
  recorder.busy_state = hvgl::kFileStateReading;
  // The hook opened the gate during the open, so it is closed again and the call count reset for
  // the read.
  gate_.Close();
  std::string buffer(5000, '\0');
  uint32_t count = 0;
  ASSERT_EQ(1, file.ReadAsync(buffer.data(), 5000, &count, true));
  EXPECT_EQ(5000u, count);
  EXPECT_EQ(Pattern(5000, 3), buffer);
  EXPECT_EQ(three_passes, recorder.events);
  EXPECT_EQ(0, g_file_wait_active);

  // Without the wait flag no hook runs.
  recorder.events.clear();
  // The gate is still open from the read above; with no hook running, nothing here would open it.
  CAFile plain;
  ASSERT_EQ(1, plain.OpenAsync("wait.bin", 0, FILE_LOC_INSTALL, false));
  ASSERT_EQ(1, plain.ReadAsync(buffer.data(), 100, &count, false));
  EXPECT_TRUE(recorder.events.empty());

  // The hooks go first, then the pointer they use, since the recorder is a local of this test.
  SetFileWaitHook(nullptr);
  SetLoadingIndicatorHook(nullptr);
  g_recorder = nullptr;
}

}  // namespace
