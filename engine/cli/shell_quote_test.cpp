/*
 * Checks shell quoting twice: against fixed texts for each form, and by letting a real bash read
 * the result back. The second test needs bash on the search path and compares the bytes that
 * arrive through a pipe.
 */
#include "cli/shell_quote.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace brevane::cli {
namespace {

TEST(ShellQuote, Forms) {
  struct Case {
    std::string in, want;
  };
  // The first three show the bare form, the empty word and a blank. The escape byte and the
  // right-to-left override must not appear raw, as either could change what a terminal shows.
  for (const Case& c : std::vector<Case>{
           {"/usr/src/linux-6.1", "/usr/src/linux-6.1"},
           {"", "''"},
           {"/a b", "'/a b'"},
           {"/it's", "'/it'\\''s'"},
           {"/$HOME;rm -rf ~", "'/$HOME;rm -rf ~'"},
           {"/caf\xc3\xa9", "'/caf\xc3\xa9'"},
           {"/a\nb", "$'/a\\nb'"},
           {"/a\tb'\\", "$'/a\\tb\\'\\\\'"},
           {"/esc\x1b[31m", "$'/esc\\x1b[31m'"},
           {"/bad\xff", "$'/bad\\xff'"},
           {"/rlo\xe2\x80\xae", "$'/rlo\\u202e'"},
       }) {
    EXPECT_EQ(ShellQuote(c.in), c.want) << c.in;
  }
}

// What the shell reads back is the original text, byte for byte.
TEST(ShellQuote, BashReadsItBack) {
  for (std::string in : {"/a b", "/it's", "/a\nb\tc\\d'e", "/bad\xff\x01",
                         "/caf\xc3\xa9 \xe2\x80\xae"}) {
    // The %s format prints the argument without reading its backslashes and adds no newline, so
    // the output can equal the input exactly.
    std::string cmd = "printf %s " + ShellQuote(in);
    // posix_spawnp takes pointers to mutable char, so the arguments live in strings, not literals.
    std::string bash = "bash", c = "-c";
    char* argv[] = {bash.data(), c.data(), cmd.data(), nullptr};
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "bash", &fa, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    std::string got;
    char buf[256];
    // Reads to end of file before waiting, since a child blocked on a full pipe would never exit.
    // End of file comes only after the parent's own write end is closed.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
      got.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(got, in);
  }
}

}  // namespace
}  // namespace brevane::cli
