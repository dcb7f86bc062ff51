// install_test.cpp - What "cmake --install" and the Debian package put in place, and how it
// goes again: the manual pages, the uninstall of the install manifest, the PPD updater.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kManifest = std::string(ZELTO_BINARY_DIR) + "/install_manifest.txt";

// 'Lines()' - The lines of a text, without their ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// 'Install()' - Install the build into stage, as "DESTDIR=stage cmake --install build" does.
// Only the uninstall test writes the build's install_manifest.txt (and puts it back); every
// other staged install of the tests is of the component "zelto", which writes
// install_manifest_zelto.txt instead.
zt::RunResult Install(const std::string& stage, bool manifest) {
  zt::Launch install;
  install.program = ZELTO_CMAKE_COMMAND;
  install.args = {"--install", ZELTO_BINARY_DIR};
  if (!manifest) install.args.insert(install.args.end(), {"--component", "zelto"});
  install.env["DESTDIR"] = stage;
  return zt::Run(install);
}

// Keeps the build directory's install manifest as it was before the test: the test's own
// install rewrites it, and a developer's "cmake --install" may have written it.
class ManifestKeeper {
 public:
  // 'ManifestKeeper()' - Save the install manifest, if there is one.
  ManifestKeeper() : existed_(fs::exists(kManifest)) {
    if (existed_) saved_ = zt::ReadFile(kManifest);
  }
  // '~ManifestKeeper()' - Put the saved manifest back, or remove the one the test wrote.
  ~ManifestKeeper() {
    if (existed_) {
      zt::WriteFile(kManifest, saved_);
    } else {
      fs::remove(kManifest);
    }
  }
  ManifestKeeper(const ManifestKeeper&) = delete;
  ManifestKeeper& operator=(const ManifestKeeper&) = delete;

 private:
  bool existed_;
  std::string saved_;
};

TEST(Install, ManualPagesAreInstalledAndFormatWithoutWarnings) {
  const std::string stage = zt::TempDir() + "/stage";
  zt::RunResult install = Install(stage, false);
  ASSERT_EQ(install.exit_status, 0) << install.out << install.err;

  struct Page {
    const char* name;
    const char* section;
    const char* program_dir;  // where the page says the program is, under the prefix
  };
  const Page pages[] = {
      {"rastertozelto", "8", "lib/cups/filter"},
      {"zeltocommand", "8", "lib/cups/filter"},
      {"zeltoprn", "1", nullptr},
      {"zeltoprint", "1", "bin"},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    const std::string path = stage + ZELTO_INSTALL_PREFIX + "/share/man/man" + page.section + "/" +
                             page.name + "." + page.section;
    const std::string text = zt::ReadFile(path);
    ASSERT_FALSE(text.empty()) << path;
    // Every build setting the page takes was filled in.
    EXPECT_EQ(text.find('@'), std::string::npos) << path;
    if (page.program_dir) {
      EXPECT_NE(
          text.find(std::string(ZELTO_INSTALL_PREFIX) + "/" + page.program_dir + "/" + page.name),
          std::string::npos);
    }

    // groff's warnings (unknown macros, bad escapes, lines it cannot break) go to standard error.
    zt::Launch man;
    man.program = "/usr/bin/man";
    man.args = {"--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", path};
    man.env["MANWIDTH"] = "80";
    man.env["LC_ALL"] = "C.UTF-8";
    zt::RunResult formatted = zt::Run(man);
    EXPECT_EQ(formatted.exit_status, 0) << formatted.err;
    EXPECT_EQ(formatted.err, "");
    EXPECT_FALSE(formatted.out.empty());

    // The NAME line as whatis and apropos index it.
    zt::Launch lexgrog;
    lexgrog.program = "/usr/bin/lexgrog";
    lexgrog.args = {path};
    zt::RunResult indexed = zt::Run(lexgrog);
    EXPECT_EQ(indexed.exit_status, 0) << indexed.out << indexed.err;
    EXPECT_NE(indexed.out.find(std::string(": \"") + page.name + " - "), std::string::npos)
        << indexed.out;
  }
}

TEST(Install, UninstallRemovesExactlyWhatTheManifestLists) {
  ManifestKeeper keeper;
  const std::string stage = zt::TempDir() + "/stage";
  zt::RunResult install = Install(stage, true);
  ASSERT_EQ(install.exit_status, 0) << install.out << install.err;
  const std::vector<std::string> installed = Lines(zt::ReadFile(kManifest));
  ASSERT_FALSE(installed.empty());
  for (const std::string& file : installed) {
    ASSERT_TRUE(fs::exists(stage + file)) << file;
  }

  // Files of others in the same directories, such as another driver's PPD and filter.
  const std::string prefix = stage + ZELTO_INSTALL_PREFIX;
  const std::vector<std::string> foreign = {prefix + "/share/ppd/zelto/custom.ppd",
                                            prefix + "/lib/cups/filter/rastertoother"};
  for (const std::string& file : foreign) zt::WriteFile(file, "not ours\n");

  zt::Launch uninstall;
  uninstall.program = ZELTO_CMAKE_COMMAND;
  uninstall.args = {"--build", ZELTO_BINARY_DIR, "--target", "uninstall"};
  uninstall.env["DESTDIR"] = stage;
  zt::RunResult removed = zt::Run(uninstall);
  ASSERT_EQ(removed.exit_status, 0) << removed.out << removed.err;

  for (const std::string& file : installed) {
    EXPECT_FALSE(fs::exists(stage + file)) << file;
  }
  for (const std::string& file : foreign) {
    EXPECT_EQ(zt::ReadFile(file), "not ours\n") << file;
  }
  // Nothing but the foreign files is left, and the directories are kept.
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(stage)) {
    if (!entry.is_directory()) left.push_back(entry.path());
  }
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = foreign;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);

  // Run again, there is nothing left to remove: each file is reported, nothing fails.
  zt::RunResult again = zt::Run(uninstall);
  EXPECT_EQ(again.exit_status, 0) << again.out << again.err;
  EXPECT_NE(again.out.find("Not installed: " + stage + installed.front()), std::string::npos)
      << again.out;
}

TEST(Install, UninstallFailsWithoutAManifest) {
  zt::Launch uninstall;
  uninstall.program = ZELTO_CMAKE_COMMAND;
  uninstall.args = {"-DMANIFEST=" + zt::TempDir() + "/missing/install_manifest.txt", "-P",
                    std::string(ZELTO_SOURCE_DIR) + "/tools/uninstall.cmake"};
  zt::RunResult run = zt::Run(uninstall);
  EXPECT_NE(run.exit_status, 0);
  EXPECT_NE(run.err.find("nothing was installed"), std::string::npos) << run.err;
}

// The cups package's trigger runs each /usr/share/cups/ppd-updaters file on install and upgrade:
// it keeps the lines of "lpinfo -m" that DRIVER_REGEXP matches, cuts both the queue's NickName
// and those lines with GENNICKNAME_REGEXP (after its own "(recommended)" cut), and gives each
// queue whose name then matches the new PPD. These are its steps, with the same tools.
TEST(Install, PpdUpdaterGivesQueuesOfEveryEarlierVersionTheNewPpd) {
  const std::string nickname = [] {
    for (const std::string& line :
         Lines(zt::ReadFile(std::string(ZELTO_BINARY_DIR) + "/ppd/zelto-card.ppd"))) {
      if (line.rfind("*NickName: \"", 0) == 0) return line.substr(12, line.size() - 13);
    }
    return std::string();
  }();
  ASSERT_FALSE(nickname.empty());

  const std::string script = R"sh(
set -e
. "$UPDATER"
regexp='s/\s*\(recommended\)//'"; $GENNICKNAME_REGEXP"
# "lpinfo -m" of a system with this driver and another one.
models="$(printf '%s\n' "lsb/usr/zelto/zelto-card.ppd $NEW" \
  'lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd Generic PDF Printer' \
  'drv:///sample.drv/generic.ppd Generic PostScript Printer')"
ours="$(printf '%s\n' "$models" | grep -E $DRIVER_REGEXP)"
for old in "$@"; do
  nickname="$(printf '%s' "$old" | perl -p -e "$regexp" | perl -p -e 's/(\W)/\\$1/g')"
  printf '%s\n' "$ours" | perl -p -e "$regexp; s/\n*$/\n/s" | grep -E '^\S+\s+.*'"$nickname"'$' |
    cut -d ' ' -f 1
done
)sh";
  zt::Launch run;
  run.program = "/bin/sh";
  // The NickName of the hand-written PPD before the package, an older and this version.
  run.args = {"-c",
              script,
              "updater",
              "Zelto Card Printer, 1.0",
              "Zelto Card Printer, zelto-driver 0.0.9",
              nickname};
  run.env["UPDATER"] = std::string(ZELTO_SOURCE_DIR) + "/debian/printer-driver-zelto.ppd-updater";
  run.env["NEW"] = nickname;
  zt::RunResult result = zt::Run(run);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out,
            "lsb/usr/zelto/zelto-card.ppd\nlsb/usr/zelto/zelto-card.ppd\n"
            "lsb/usr/zelto/zelto-card.ppd\n");

  // Another driver's queue is not taken over.
  run.args = {"-c", script, "updater", "Generic PDF Printer"};
  result = zt::Run(run);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out, "");
}

}  // namespace
