/*
 * Checks how the cleanupPeriodDays setting is read, edited as text and written to disk. edited
 * changes only the text, status reports the value in force across the settings files, and set
 * applies the edit to the real file with a backup, or refuses and leaves it alone. The tests work
 * on real files, links and FIFOs in a temporary folder, which is also passed as the home folder,
 * so messages can shorten paths to "~".
 */
#include "Ludrel/Model/Retention.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "Ludrel/TestSupport.h"

using ludrel::testing::readText;

using namespace ludrel;

namespace {

}  // namespace

TEST(ClaudeRetention, EditedByteForByte) {
    struct Case {
        // No text stands for a file that doesn't exist. In want, no value means the edit is
        // refused.
        std::optional<std::string> text;
        std::optional<std::string> want;
    };
    // An existing number is replaced in place, with the spacing around it kept: "7 }" becomes "60
    // }". Otherwise the setting goes straight after the opening brace, indented like the first key
    // on its own line (four spaces in the "model" case) or by two spaces. The rest of the text
    // isn't reformatted, so {"model": "x"} keeps its remainder on the same line. Fractions,
    // strings, comments, trailing commas and anything but an object are refused.
    const Case cases[] = {
        {std::nullopt, "{\n  \"cleanupPeriodDays\": 60\n}\n"},
        {" \n\t", "{\n  \"cleanupPeriodDays\": 60\n}\n"},
        {"{}", "{\n  \"cleanupPeriodDays\": 60\n}"},
        {"{\n    \"model\": \"x\",\n    \"hooks\": {}\n}\n",
         "{\n    \"cleanupPeriodDays\": 60,\n    \"model\": \"x\",\n    \"hooks\": {}\n}\n"},
        {"{\"model\": \"x\"}", "{\n  \"cleanupPeriodDays\": 60,\"model\": \"x\"}"},
        {"{\n  \"cleanupPeriodDays\": 7,\n  \"a\": 1\n}", "{\n  \"cleanupPeriodDays\": 60,\n  \"a\": 1\n}"},
        {"{\"cleanupPeriodDays\": -1}", "{\"cleanupPeriodDays\": 60}"},
        {"{\"cleanupPeriodDays\" : 7 }", "{\"cleanupPeriodDays\" : 60 }"},
        // A key inside a string, or in a nested object, is not the setting: only the top-level one changes.
        {"{\"hook\": \"echo \\\"cleanupPeriodDays\\\": 7\", \"cleanupPeriodDays\": 7}",
         "{\"hook\": \"echo \\\"cleanupPeriodDays\\\": 7\", \"cleanupPeriodDays\": 60}"},
        {"{\"nested\": {\"cleanupPeriodDays\": 7}, \"cleanupPeriodDays\": 7}",
         "{\"nested\": {\"cleanupPeriodDays\": 7}, \"cleanupPeriodDays\": 60}"},
        {"{\"nested\": {\"cleanupPeriodDays\": 7}}",
         "{\n  \"cleanupPeriodDays\": 60,\"nested\": {\"cleanupPeriodDays\": 7}}"},
        {"{\"cleanupPeriodDays\": 30.5}", std::nullopt},
        {"{\"cleanupPeriodDays\": \"30\"}", std::nullopt},
        {"// comment\n{\"a\": 1}", std::nullopt},
        {"{\"a\": 1,}", std::nullopt},
        {"[1, 2]", std::nullopt},
        {"42", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ClaudeRetention::edited(c.text, 60), c.want) << c.text.value_or("(none)");
}

TEST(ClaudeRetention, StatusAndManagedValues) {
    ludrel::testing::TempDir dir;
    const std::string root = dir.folder("claude");
    const std::string managed = dir.path() + "/managed.json";
    auto status = [&] { return ClaudeRetention::status(root, managed); };
    // A missing file means the default of 30 days, with isSet false. An empty file, below, is
    // unreadable instead.
    EXPECT_EQ(status().days, 30);
    EXPECT_FALSE(status().isSet);
    dir.file("claude/settings.json", "");
    EXPECT_TRUE(status().unreadable);
    // Each later call to dir.file replaces the content, and status reads the files afresh on each
    // call.
    dir.file("claude/settings.json", "[1]");
    EXPECT_TRUE(status().unreadable) << "an array is not a settings object";
    dir.file("claude/settings.json", "// c\n{}");
    EXPECT_TRUE(status().unreadable);
    dir.file("claude/settings.json", R"({"cleanupPeriodDays": 400})");
    EXPECT_EQ(status().days, 400);
    EXPECT_TRUE(status().keepsLong());
    // The files outrank each other: remote-settings.json beats settings.json, and the managed file
    // beats both. The days go from 400 to 14 to 9 as they are added. A fractional value doesn't
    // count, so the next file down still applies.
    dir.file("claude/remote-settings.json", R"({"cleanupPeriodDays": 14.5})");
    EXPECT_FALSE(status().managed) << "a fractional managed value is passed over";
    dir.file("claude/remote-settings.json", R"({"cleanupPeriodDays": 14})");
    EXPECT_EQ(status(), (ClaudeRetention::Status{root, 14, true, true, false}));
    dir.file("managed.json", R"({"cleanupPeriodDays": 9})");
    EXPECT_EQ(status().days, 9);
    // 364 days isn't long yet, while the 400 above is.
    EXPECT_FALSE((ClaudeRetention::Status{root, 364}).keepsLong());
}

TEST(ClaudeRetention, SetBacksUpOnceAndKeepsLinksAndModes) {
    ludrel::testing::TempDir dir;
    const std::string root = dir.folder("claude");
    const std::string path = root + "/settings.json";
    // Zero days is refused before anything is written.
    EXPECT_THROW(ClaudeRetention::set(0, root, dir.path()), ClaudeRetention::EditError);
    EXPECT_FALSE(std::filesystem::exists(path));

    // Missing folders on the way to the settings file are created. There was no earlier text, so
    // no backup is made.
    ClaudeRetention::set(60, dir.path() + "/new/folder", dir.path());
    EXPECT_EQ(readText(dir.path() + "/new/folder/settings.json"), "{\n  \"cleanupPeriodDays\": 60\n}\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/new/folder/settings.json.tovarin-backup"));

    // The real file lives elsewhere (a dotfile manager's), with its own mode.
    const std::string real = dir.file("dotfiles/claude-settings.json", "{\n  \"model\": \"x\"\n}\n");
    ::chmod(real.c_str(), 0640);
    std::filesystem::create_symlink(real, path);
    ClaudeRetention::set(90, root, dir.path());
    // The second edit must leave the backup alone; rewriting it would replace the user's own text
    // with the result of the first edit.
    ClaudeRetention::set(120, root, dir.path());
    // Renaming a new file onto this path would replace the link itself, and the dotfiles copy
    // would no longer be updated. The write has to go to the link's target, while the backup sits
    // next to the link.
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(readText(real), "{\n  \"cleanupPeriodDays\": 120,\n  \"model\": \"x\"\n}\n");
    EXPECT_EQ(readText(path + ".tovarin-backup"), "{\n  \"model\": \"x\"\n}\n") << "the text before the first edit";
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The mask keeps only the permission bits, since st_mode also holds the file type.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    dir.file("plain/settings.json", "{\"a\": 1} // note");
    try {
        ClaudeRetention::set(60, dir.path() + "/plain", dir.path());
        ADD_FAILURE();
    } catch (const ClaudeRetention::EditError& e) {
        EXPECT_STREQ(e.what(),
                     "~/plain/settings.json isn't plain JSON, so Tovarin didn't change it. Add \"cleanupPeriodDays\": "
                     "60 to it yourself.");
    }
    EXPECT_EQ(readText(dir.path() + "/plain/settings.json"), "{\"a\": 1} // note");
}

// A settings file that is too big, a FIFO or a folder is reported unreadable without a hang, and an
// edit refuses it and leaves it as it was.
TEST(ClaudeRetention, OddSettingsFilesAreNeverWaitedOnOrChanged) {
    ludrel::testing::TempDir dir;
    const std::string managed = dir.path() + "/managed.json";
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
    };
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // here does. Code that opened the path without guarding against that would hang the test, not
    // fail it.
    const Case cases[] = {
        {"50 MB", [](const std::string& path) {
             // The unnamed stream is closed at the end of this statement, so its text is on disk
             // before the resize. The resize then fills the file up with zero bytes. The start
             // looks like a valid setting of 20, so reading only the beginning could wrongly
             // succeed.
             std::ofstream(path) << "{\"cleanupPeriodDays\": 20, \"pad\": \"";
             std::filesystem::resize_file(path, 50u << 20);
         }},
        {"FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
        {"link to a FIFO", [&](const std::string& path) {
             const std::string fifo = dir.path() + "/elsewhere.fifo";
             ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
             std::filesystem::create_symlink(fifo, path);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = dir.folder(std::string("root-") + c.name);
        const std::string path = root + "/settings.json";
        c.make(path);
        // symlink_status looks at the link itself, so a link that was replaced by a file would
        // show up as a changed type.
        const auto before = std::filesystem::symlink_status(path).type();
        // Only the 50 MB case is a regular file. The others get 0, which skips the size check
        // below.
        const auto size = std::filesystem::is_regular_file(path) ? std::filesystem::file_size(path) : 0;
        EXPECT_TRUE(ClaudeRetention::status(root, managed).unreadable);
        // The type of the error is left open, because it varies: a folder gives a system_error, a
        // file past the cap an EditError.
        EXPECT_ANY_THROW(ClaudeRetention::set(60, root, dir.path()));
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), before);
        if (size) {
            EXPECT_EQ(std::filesystem::file_size(path), size);
        }
        // A refusal has to come before the backup is made, or it would leave a stray file behind.
        EXPECT_FALSE(std::filesystem::exists(path + ".tovarin-backup"));
    }
}

// A dangling link keeps being a link: its file is written where it points when that folder is there,
// and refused with a sentence when it is not or the links lead in a circle. A file past the cap is
// refused with the cap it passed.
TEST(ClaudeRetention, DanglingLinksStayLinksAndRefusalsSayWhy) {
    namespace fs = std::filesystem;
    ludrel::testing::TempDir dir;
    const std::string home = dir.path();

    const std::string root = dir.folder("claude");
    const std::string path = root + "/settings.json";
    dir.folder("dotfiles");
    // A relative target counts from the folder that holds the link, so this leads to dotfiles
    // under the home folder. Resolving it against the working folder would miss it.
    fs::create_symlink("../dotfiles/claude.json", path);
    ClaudeRetention::set(365, root, home);
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(readText(home + "/dotfiles/claude.json"), "{\n  \"cleanupPeriodDays\": 365\n}\n");
    EXPECT_EQ(ClaudeRetention::status(root, home + "/managed.json").days, 365);

    struct Refusal {
        const char* name;
        std::function<void(const std::string& path)> make;
        // The sentence names the settings path the user knows, even when the obstacle is the file
        // a link points to.
        std::string sentence;
    };
    const Refusal refusals[] = {
        {"a link into a missing folder", [&](const std::string& p) { fs::create_symlink(home + "/gone/claude.json", p); },
         "~/missing/settings.json is a link to ~/gone/claude.json, whose folder is missing, so Tovarin didn't change it."},
        {"a link to itself", [](const std::string& p) { fs::create_symlink(p, p); },
         "~/loop/settings.json is a link that leads to itself, so Tovarin didn't change it."},
        {"5 MB", [](const std::string& p) {
             std::ofstream(p) << "{\"cleanupPeriodDays\": 20, \"pad\": \"";
             // 5 MiB is over the 4 MiB cap that the sentence names.
             fs::resize_file(p, 5u << 20);
         },
         "~/large/settings.json is larger than 4 MiB, so Tovarin didn't change it."},
        // The user's mode is an intent: a file made read-only is not replaced by one that is not.
        {"a read-only file", [](const std::string& p) {
             std::ofstream(p) << "{\"cleanupPeriodDays\": 20}";
             ::chmod(p.c_str(), 0444);
         },
         "~/readonly/settings.json is read-only, so Tovarin didn't change it."},
        {"a link to a read-only file", [&](const std::string& p) {
             // Here the link has ordinary rights and only its target is read-only, so the check
             // has to follow the link.
             const std::string real = home + "/dotfiles/readonly.json";
             std::ofstream(real) << "{\"cleanupPeriodDays\": 20}";
             ::chmod(real.c_str(), 0444);
             fs::create_symlink(real, p);
         },
         "~/linked-readonly/settings.json is read-only, so Tovarin didn't change it."},
    };
    // Matched to refusals by position, and each sentence contains its folder's name. A new refusal
    // needs its folder at the same place here, since the loop runs to the size of refusals and
    // would read past a shorter list.
    const char* folders[] = {"missing", "loop", "large", "readonly", "linked-readonly"};
    for (size_t i = 0; i < std::size(refusals); ++i) {
        SCOPED_TRACE(refusals[i].name);
        const std::string r = dir.folder(folders[i]);
        refusals[i].make(r + "/settings.json");
        const auto type = fs::symlink_status(r + "/settings.json").type();
        std::error_code ec;
        // The error_code form is needed for the link to itself: following it fails, and the other
        // overload would throw. Cases without a regular file leave text empty, and the comparison
        // below is skipped.
        const std::string text = fs::is_regular_file(r + "/settings.json", ec) ? readText(r + "/settings.json") : "";
        try {
            ClaudeRetention::set(365, r, home);
            ADD_FAILURE() << "no refusal";
        } catch (const ClaudeRetention::EditError& e) {
            EXPECT_EQ(std::string(e.what()), refusals[i].sentence);
        }
        EXPECT_EQ(fs::symlink_status(r + "/settings.json").type(), type);
        if (!text.empty()) EXPECT_EQ(readText(r + "/settings.json"), text);
        EXPECT_FALSE(fs::exists(r + "/settings.json.tovarin-backup"));
        // set creates a missing settings folder, as tested above, but not the missing folder a
        // link points into.
        EXPECT_FALSE(fs::exists(home + "/gone"));
    }

    // A failure of the file system names the file as well as the system's words.
    const std::string folder = dir.folder("odd");
    fs::create_directory(folder + "/settings.json");
    try {
        ClaudeRetention::set(365, folder, home);
        ADD_FAILURE() << "no failure";
    } catch (const std::system_error& e) {
        // rfind with position 0 only matches at the start, so this tests the prefix. The system's
        // own words after it differ between platforms.
        EXPECT_EQ(std::string(e.what()).rfind("Couldn't read ~/odd/settings.json: ", 0), 0u) << e.what();
    }
}
