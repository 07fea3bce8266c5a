/*
 * Checks ZipFile reading archives from a file and from memory, and checks ZipMemoryStream, the
 * minizip I/O function table over a byte block. Archives are written into a per-test temporary
 * folder with test::writeZip. Some tests then patch bytes of the archive to corrupt an entry or
 * its header. Failed lookups and reads come back as null Data or zeroed info.
 */
#include "rt2/core/ZipFile.h"

#include <cstring>
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <string>
#include <vector>

#include "rt2/core/ZipMemoryStream.h"
#include "tests/rt2/core/FileTestSupport.h"

namespace vesko {
namespace {

using test::ZipEntrySpec;

// Copies the Data's bytes into a std::string for comparison.
std::string text(const Data& data)
{
    return std::string(data.view());
}

// Copies a byte string into Data, the form openMemory takes.
Data dataOf(const std::string& bytes)
{
    Data data;
    data.copy(bytes.data(), bytes.size());
    return data;
}

// Little-endian 32-bit field of the first central directory header.
size_t centralHeader(const std::string& archive)
{
    // Offset of the first central directory header's signature, or npos when there is none.
    return archive.find(std::string("PK\x01\x02", 4));
}

// Writes value little-endian, byte i taking bits 8i to 8i+7; 20 becomes 14 00 00 00.
void put32(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

class ZipFileTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder for archives.
    test::TempFolder folder;
};

TEST_F(ZipFileTest, FileAndMemoryOpenReadTheSameEntries)
{
    // A 200000-byte entry, so the whole-content comparison covers a large read.
    std::string big(200000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7919) >> 3);
    std::string path = folder.file("game.zip");
    // The archive holds a directory entry and two entries with the same name, with the fourth
    // field setting the first one's DOS date-time.
    ASSERT_TRUE(test::writeZip(path,
        { { "dir/", "" }, { "dir/a.txt", "alpha", false, 0x5A8C6B2E }, { "b.bin", big, true },
            { "dir/a.txt", "shadowed" } }));

    ZipFile fromFile;
    ASSERT_TRUE(fromFile.openFile(path));
    ZipFile fromMemory;
    ASSERT_TRUE(fromMemory.openMemory(dataOf(test::readBytes(path))));

    // The file-backed and memory-backed archives must answer identically.
    for (ZipFile* zip : { &fromFile, &fromMemory }) {
        EXPECT_FALSE(zip->hasFile("dir/")) << "directory entries are not indexed";
        EXPECT_FALSE(zip->hasFile("dir"));
        EXPECT_TRUE(zip->hasFile("dir/a.txt"));
        Data first = zip->getFileData("dir/a.txt");
        EXPECT_EQ(text(first), "alpha") << "the first of two entries with one name wins";
        // Read data carries a NUL one past its last byte.
        EXPECT_EQ(first.getChars()[first.getSize()], '\0');
        EXPECT_EQ(text(zip->getFileData("b.bin")), big);

        ZipFile::Info info = zip->getFileInfo("dir/a.txt");
        EXPECT_EQ(info.size, 5u);
        EXPECT_EQ(info.dosDateTime, 0x5A8C6B2Eu);
        ZipFile::Info none = zip->getFileInfo("missing");
        // A missing entry gives zeroed info and null data.
        EXPECT_EQ(none.size, 0u);
        EXPECT_EQ(none.dosDateTime, 0u);
        EXPECT_TRUE(zip->getFileData("missing").isNull());
    }

    // After close, lookups behave as for a missing entry.
    fromMemory.close();
    EXPECT_FALSE(fromMemory.hasFile("b.bin"));
    EXPECT_EQ(fromMemory.getFileInfo("b.bin").size, 0u);
}

TEST_F(ZipFileTest, ArchivesThatDoNotOpenStayClosed)
{
    std::string notZip = folder.file("plain.txt");
    ASSERT_TRUE(test::writeBytes(notZip, "just some text, no archive here"));
    ZipFile zip;
    EXPECT_FALSE(zip.openFile(notZip));
    EXPECT_FALSE(zip.openFile(folder.file("missing.zip")));
    // Opening a directory path must fail like any non-archive.
    EXPECT_FALSE(zip.openFile(folder.path())) << "a directory is no archive";
    EXPECT_FALSE(zip.openMemory(dataOf(test::readBytes(notZip))));
    EXPECT_FALSE(zip.openMemory(Data()));
    // None of the failed opens leaves the ZipFile open.
    EXPECT_FALSE(zip.isOpen());

    // Half an archive has no central directory.
    std::string path = folder.file("cut.zip");
    ASSERT_TRUE(test::writeZip(path, { { "a", "aaaa" } }));
    std::string bytes = test::readBytes(path);
    // The first half holds a local entry but not the central directory, which sits near the end.
    EXPECT_FALSE(zip.openMemory(dataOf(bytes.substr(0, bytes.size() / 2))));
}

TEST_F(ZipFileTest, CorruptedEntryFailsItsRead)
{
    std::string path = folder.file("crc.zip");
    ASSERT_TRUE(test::writeZip(
        path, { { "good.txt", "untouched content", true }, { "bad.txt", "original content", true } }));
    std::string bytes = test::readBytes(path);
    size_t at = bytes.find("original content");
    ASSERT_NE(at, std::string::npos);
    // The archive still opens, and only the read of the changed entry fails; its neighbour reads
    // normally.
    bytes[at] = 'O'; // the stored CRC no longer matches

    ZipFile zip;
    ASSERT_TRUE(zip.openMemory(dataOf(bytes)));
    EXPECT_TRUE(zip.hasFile("bad.txt"));
    EXPECT_TRUE(zip.getFileData("bad.txt").isNull());
    EXPECT_EQ(text(zip.getFileData("good.txt")), "untouched content");
}

TEST_F(ZipFileTest, OversizedOrShortEntriesFailWithoutCrashing)
{
    std::string path = folder.file("sizes.zip");
    ASSERT_TRUE(test::writeZip(path, { { "a.txt", "twelve bytes", true } }));
    std::string bytes = test::readBytes(path);
    size_t header = centralHeader(bytes);
    ASSERT_NE(header, std::string::npos);

    // Uncompressed size field of the central directory header, at offset 24.
    std::string huge = bytes;
    // In the ZIP format, offset 24 of a central directory header holds the uncompressed size. It
    // is set here above kMaxEntrySize, so getFileInfo reports it and getFileData refuses the read.
    put32(huge, header + 24, 0xFFFFFFF0u);
    ZipFile zip;
    ASSERT_TRUE(zip.openMemory(dataOf(huge)));
    EXPECT_GT(zip.getFileInfo("a.txt").size, ZipFile::kMaxEntrySize);
    EXPECT_TRUE(zip.getFileData("a.txt").isNull());

    // Declares more than the entry holds: fewer bytes than recorded fails the read.
    std::string longer = bytes;
    // 20 bytes declared against the 12 the entry holds.
    put32(longer, header + 24, 20);
    // Opening again replaces the archive held before.
    ASSERT_TRUE(zip.openMemory(dataOf(longer)));
    EXPECT_TRUE(zip.getFileData("a.txt").isNull());
}

// Drives the stream through the function table minizip would use. Opening hands back the stream
// itself as the handle. A seek past the end returns 1, and one before the start or with an unknown
// origin returns -1; either way the position stays put.
TEST(ZipMemoryStream, SeeksReadsAndWrites)
{
    std::vector<uint8_t> block(100);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i);
    ZipMemoryStream stream(block.data(), block.size());
    zlib_filefunc64_def io = stream.functions();
    void* handle
        = io.zopen64_file(io.opaque, "memory", ZLIB_FILEFUNC_MODE_READ | ZLIB_FILEFUNC_MODE_EXISTING);
    ASSERT_EQ(handle, &stream);

    // Negative offsets pass through the unsigned ZPOS64_T and must come back negative for the END
    // and CUR cases below.
    auto seek = [&](int64_t offset, int origin) {
        return io.zseek64_file(io.opaque, handle, static_cast<ZPOS64_T>(offset), origin);
    };
    auto tell = [&] { return io.ztell64_file(io.opaque, handle); };

    // 100 - 10 puts the position at 90.
    EXPECT_EQ(seek(-10, ZLIB_FILEFUNC_SEEK_END), 0);
    EXPECT_EQ(tell(), 90u);
    EXPECT_EQ(seek(101, ZLIB_FILEFUNC_SEEK_SET), 1);
    EXPECT_EQ(tell(), 90u);
    // 90 - 91 would be -1, before the start.
    EXPECT_EQ(seek(-91, ZLIB_FILEFUNC_SEEK_CUR), -1) << "before the start";
    EXPECT_EQ(seek(-101, ZLIB_FILEFUNC_SEEK_END), -1);
    EXPECT_EQ(tell(), 90u);
    EXPECT_EQ(seek(0, 7), -1) << "unknown origin";
    // 90 - 5 gives 85.
    EXPECT_EQ(seek(-5, ZLIB_FILEFUNC_SEEK_CUR), 0);
    EXPECT_EQ(tell(), 85u);

    uint8_t buffer[32];
    // From 85, only 15 of the 100 bytes remain, and block[i] is i, so the buffer runs from 85 to
    // 99.
    EXPECT_EQ(io.zread_file(io.opaque, handle, buffer, sizeof buffer), 15u) << "only what is left";
    EXPECT_EQ(buffer[0], 85);
    EXPECT_EQ(buffer[14], 99);
    EXPECT_EQ(io.zread_file(io.opaque, handle, buffer, sizeof buffer), 0u);

    // A fixed stream cuts writes to the room left.
    EXPECT_EQ(seek(95, ZLIB_FILEFUNC_SEEK_SET), 0);
    const uint8_t ten[10] = { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    // From 95, five bytes of room remain, so five of the ten bytes land, the last at block[99].
    EXPECT_EQ(io.zwrite_file(io.opaque, handle, ten, sizeof ten), 5u);
    EXPECT_EQ(block[99], 1);
    EXPECT_EQ(io.zclose_file(io.opaque, handle), 0);
}

// With growable set, writes extend the buffer, and limit ends at the number of bytes written.
TEST(ZipMemoryStream, GrowableStreamTakesAWholeArchive)
{
    // minizip's writer over a growable stream, read back through a fixed one.
    ZipMemoryStream out;
    out.growable = true;
    zlib_filefunc64_def io = out.functions();
    zipFile writer = zipOpen2_64("memory", APPEND_STATUS_CREATE, nullptr, &io);
    ASSERT_NE(writer, nullptr);
    std::string content(100000, 'x');
    zip_fileinfo info {};
    // Method 0 stores the entry uncompressed.
    ASSERT_EQ(
        zipOpenNewFileInZip64(writer, "x.txt", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0), ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(writer, content.data(), static_cast<unsigned>(content.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZip(writer), ZIP_OK);
    ASSERT_EQ(zipClose(writer, nullptr), ZIP_OK);
    // A stored 100000-byte entry plus its headers makes the archive larger than the content.
    ASSERT_GT(out.limit, content.size());

    ZipFile zip;
    // Opens the written bytes directly, up to limit.
    ASSERT_TRUE(zip.openMemory(out.bytes, out.limit));
    EXPECT_EQ(text(zip.getFileData("x.txt")), content);
}

} // namespace
} // namespace vesko
