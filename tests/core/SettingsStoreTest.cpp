/*
 * Tests CSettingsStore, which keeps named settings in an .ini file with a [Settings] section in a
 * given folder. The password is written only in a protected form, marked by kProtectedMarker, with
 * its key in a separate 0600 file. The tests cover defaults for a missing file and byte blocks
 * encoded as letter pairs. They also cover taking over a clear password, saves that replace the
 * file whole, and keeping a password that cannot be decrypted. Finally, a password that cannot be
 * protected must be refused, and the folder must be created as 0700.
 */
#include "core/SettingsStore.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace
{
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

TEST(SettingsStoreTest, MissingFileGivesDefaultsAndFirstSaveCreatesIt)
{
    CTempDir dir;
    // cfg/Tessaro does not exist yet, so every Get returns its default, and Save must create the
    // folder and the file.
    CSettingsStore store(dir.File("cfg/Tessaro"));
    EXPECT_EQ(store.GetInt("TCP_Port", 7000), 7000);
    EXPECT_EQ(store.GetString("LastFile", "C:\\temp.wav"), "C:\\temp.wav");
    EXPECT_FALSE(store.GetBytes("MainWindowPosition").has_value());
    store.WriteInt("TCP_Port", 7010);
    store.WriteString("Format0", "1 18 16 4 44100 5 128");
    ASSERT_TRUE(store.Save());

    // A fresh store on the same folder reads only from disk, which shows that Save persisted both
    // values.
    CSettingsStore again(dir.File("cfg/Tessaro"));
    EXPECT_EQ(again.GetInt("TCP_Port", 7000), 7010);
    EXPECT_EQ(again.GetString("Format0", ""), "1 18 16 4 44100 5 128");
    EXPECT_NE(ReadAll(again.FilePath()).find("[Settings]"), std::string::npos);
}

TEST(SettingsStoreTest, ByteBlocksUseLetterPairsLowNibbleFirst)
{
    // Each byte becomes two letters, low nibble first: 0x2C has low nibble 12 and high nibble 2,
    // giving 'A'+12 = 'M' and 'A'+2 = 'C'.
    EXPECT_EQ(CSettingsStore::EncodeBytes({0x2C}), "MC");
    for (size_t size : {44u, 45u})
    {
        SCOPED_TRACE(size);
        std::vector<uint8_t> block(size);
        for (size_t i = 0; i < size; ++i)
            block[i] = static_cast<uint8_t>(i * 37 + 5);
        CTempDir dir;
        CSettingsStore store(dir.Path());
        store.WriteBytes("MainWindowPosition", block);
        ASSERT_TRUE(store.Save());
        CSettingsStore again(dir.Path());
        auto read = again.GetBytes("MainWindowPosition");
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, block);
        // The raw stored text is two letters per byte, so 44 bytes give 88 characters.
        EXPECT_EQ(again.GetString("MainWindowPosition", "").size(), 2 * size);
    }
}

TEST(SettingsStoreTest, PasswordIsNeverStoredInClear)
{
    CTempDir dir;
    {
        CSettingsStore store(dir.Path());
        store.WriteString("Password", "s3cret-pass");
        ASSERT_TRUE(store.Save());
    }
    const std::string file = ReadAll(dir.File("Tessaro.ini"));
    // The clear password must not appear anywhere in the .ini file, only the marked protected
    // value.
    EXPECT_EQ(file.find("s3cret-pass"), std::string::npos);
    EXPECT_NE(file.find(std::string("Password=") + CSettingsStore::kProtectedMarker),
              std::string::npos);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(dir.File("Tessaro.key").c_str(), &st), 0);
    // The key file is readable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    CSettingsStore again(dir.Path());
    EXPECT_EQ(again.GetPassword(), "s3cret-pass");
}

TEST(SettingsStoreTest, OlderClearPasswordIsTakenAndProtectedAtNextSave)
{
    CTempDir dir;
    // An older file with a clear password and a foreign [Other] section ahead of [Settings].
    std::ofstream(dir.File("Tessaro.ini"))
        << "[Other]\nx=1\n[Settings]\nPassword=oldpass\nRun_TCP=1\n";
    CSettingsStore store(dir.Path());
    EXPECT_EQ(store.GetPassword(), "oldpass");
    // This save rewrites the password in protected form, while the [Other] section and Run_TCP
    // survive.
    ASSERT_TRUE(store.Save());
    const std::string file = ReadAll(dir.File("Tessaro.ini"));
    EXPECT_EQ(file.find("oldpass"), std::string::npos);
    EXPECT_NE(file.find("[Other]"), std::string::npos);
    EXPECT_EQ(CSettingsStore(dir.Path()).GetPassword(), "oldpass");
    EXPECT_EQ(CSettingsStore(dir.Path()).GetInt("Run_TCP", 0), 1);
}

TEST(SettingsStoreTest, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile)
{
    CTempDir dir;
    CSettingsStore store(dir.Path());
    store.WriteInt("ViewType", 1);
    ASSERT_TRUE(store.Save());
    store.WriteInt("ViewType", 0);
    ASSERT_TRUE(store.Save());
    // Counts every entry in the folder; a leftover temporary file would make the count exceed 1.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path()))
    {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1); // no key file without a password, no leftovers
}

TEST(SettingsStoreTest, UndecryptablePasswordSurvivesSavesUntilTheKeyComesBack)
{
    struct Row
    {
        const char* name;
        void (*spoil)(const std::string& key); // what happens to the key before the load
    };
    const Row rows[] = {
        {"missing", [](const std::string& key) { std::filesystem::rename(key, key + ".away"); }},
        {"damaged",
         [](const std::string& key)
         {
             // Keeps an intact copy aside, then truncates the key to 5 bytes so it no longer
             // decrypts.
             std::filesystem::copy_file(key, key + ".away");
             std::filesystem::resize_file(key, 5);
         }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CTempDir dir;
        {
            CSettingsStore store(dir.Path());
            store.WriteString("Password", "keep-me");
            ASSERT_TRUE(store.Save());
        }
        const std::string key = dir.File("Tessaro.key");
        row.spoil(key);
        {
            CSettingsStore store(dir.Path());
            // With no usable key the password reads as empty, and PasswordUnreadable tells this
            // apart from no password at all.
            EXPECT_EQ(store.GetPassword(), "");
            EXPECT_TRUE(store.PasswordUnreadable());
            store.WriteInt("ViewType", 1); // any later save of another setting
            ASSERT_TRUE(store.Save());
        }
        // The save of another setting must carry over the protected Password line instead of
        // dropping it or replacing it with the empty value.
        EXPECT_NE(ReadAll(dir.File("Tessaro.ini"))
                      .find(std::string("Password=") + CSettingsStore::kProtectedMarker),
                  std::string::npos);
        std::filesystem::remove(key);
        std::filesystem::rename(key + ".away", key);
        CSettingsStore back(dir.Path());
        // With the original key back, both the old password and the setting saved in between are
        // readable.
        EXPECT_EQ(back.GetPassword(), "keep-me");
        EXPECT_EQ(back.GetInt("ViewType", 0), 1);
    }
}

TEST(SettingsStoreTest, PasswordThatCannotBeProtectedIsReportedAndTheOldValueKept)
{
    CTempDir dir;
    {
        CSettingsStore store(dir.Path());
        store.WriteString("Password", "old-one");
        ASSERT_TRUE(store.Save());
    }
    const std::string before = ReadAll(dir.File("Tessaro.ini"));
    // A key that can be neither read nor replaced (a folder in its place; not even root can).
    const std::string key = dir.File("Tessaro.key");
    std::filesystem::rename(key, key + ".away");
    std::filesystem::create_directory(key);
    // The file inside keeps the folder non-empty, so it cannot simply be removed in passing.
    std::ofstream(key + "/x") << "x";

    CSettingsStore store(dir.Path());
    EXPECT_FALSE(store.SetPassword("new-one"));
    EXPECT_FALSE(store.Save());
    // The refused save must leave the .ini file byte for byte as it was.
    EXPECT_EQ(ReadAll(dir.File("Tessaro.ini")), before);
    EXPECT_EQ(ReadAll(dir.File("Tessaro.ini")).find("new-one"), std::string::npos);

    std::filesystem::remove_all(key);
    std::filesystem::rename(key + ".away", key);
    EXPECT_EQ(CSettingsStore(dir.Path()).GetPassword(), "old-one");
}

TEST(SettingsStoreTest, SettingsFolderIsCreatedPrivate)
{
    CTempDir dir;
    CSettingsStore store(dir.File("config/Tessaro"));
    store.WriteString("Password", "x");
    ASSERT_TRUE(store.Save());
    struct stat st
    {
    };
    ASSERT_EQ(::stat(dir.File("config/Tessaro").c_str(), &st), 0);
    // The folder created for the settings must be private to its owner.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}
