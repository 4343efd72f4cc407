/*
 * Runs command lines through parseOptions from two tables, one of lines it must accept and one of
 * lines it must refuse. Both go through the parse helper, which puts a program name in front as
 * the system would. An accepted row carries a predicate over the resulting Options, while a
 * refused row carries a fragment of the error text. Rows share no state, so a new form or error is
 * covered by adding a row to its table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Options.h"

namespace trackplay::cli {
namespace {

// The vector is taken by value, so adding the program name leaves the caller's row unchanged. No
// null pointer follows the last argument, unlike in a real argv, so parseOptions has to stop at
// the count. An empty row still passes one word, the program name.
std::optional<Options> parse(std::vector<const char*> args, std::string& error) {
  args.insert(args.begin(), "trackplay");
  return parseOptions(static_cast<int>(args.size()), args.data(), error);
}

// The name becomes part of the test's name, so it may hold just letters, digits and underscores
// and must be unique in its table. The predicate looks at the fields its row is about and leaves
// the others unchecked.
struct Accepted {
  const char* name;
  std::vector<const char*> args;
  std::function<bool(const Options&)> holds;
};

class OptionsAccept : public ::testing::TestWithParam<Accepted> {};

TEST_P(OptionsAccept, TakesTheCommandLine) {
  std::string error;
  const auto options = parse(GetParam().args, error);
  // This must be fatal, as the optional is dereferenced on the next line; the parser's own message
  // explains the failure.
  ASSERT_TRUE(options) << error;
  EXPECT_TRUE(GetParam().holds(*options));
}

using Files = std::vector<std::string>;

// A bundle is read letter by letter until one takes a value, which is then the rest of the word
// or, if nothing is left, the next word. In "-iox.wav" the i is a flag and o takes "x.wav"; in
// "-io" the o is last, so "x.wav" comes from the following argument. Words become numbers: a500
// gives model 0 and off gives filter -1. The seconds compared here, such as 2.5, are exact in
// binary, so == is sound.
INSTANTIATE_TEST_SUITE_P(
    Forms, OptionsAccept,
    ::testing::Values(
        Accepted{"long_value_after_equals",
                 {"--seconds=5", "a.mod"},
                 [](const Options& o) { return o.seconds == 5.0 && o.files == Files{"a.mod"}; }},
        Accepted{"long_value_as_next_word",
                 {"--seconds", "2.5", "a.mod"},
                 [](const Options& o) { return o.seconds == 2.5; }},
        Accepted{"short_value_attached",
                 {"-ogood.wav", "a.mod"},
                 [](const Options& o) { return o.output == "good.wav" && o.files == Files{"a.mod"}; }},
        Accepted{"bundled_flags_then_value",
                 {"-io", "x.wav", "a.mod"},
                 [](const Options& o) { return o.info && o.output == "x.wav" && o.files == Files{"a.mod"}; }},
        Accepted{"bundled_flags_with_attached_value",
                 {"-iox.wav", "a.mod"},
                 [](const Options& o) { return o.info && o.output == "x.wav"; }},
        Accepted{"double_dash_ends_options",
                 {"--", "-i", "--loop"},
                 [](const Options& o) {
                   // After "--" even words that look like options are files, so neither flag may
                   // be set.
                   return !o.info && !o.loop && o.files == Files{"-i", "--loop"};
                 }},
        Accepted{"dash_output_is_standard_output",
                 {"-o", "-", "a.mod"},
                 [](const Options& o) { return o.output == "-"; }},
        Accepted{"several_files",
                 {"a.mod", "--info", "b.xm", "c.mod"},
                 [](const Options& o) {
                   // An option between files does not end the list, and the files keep their
                   // order.
                   return o.info && o.files == Files{"a.mod", "b.xm", "c.mod"};
                 }},
        Accepted{"mute_repeats",
                 {"--mute", "0", "--mute=3"},
                 [](const Options& o) {
                   // A repeated --mute adds to the list instead of replacing the earlier voice,
                   // whichever way the value is written.
                   return o.mutes == std::vector<int>{0, 3};
                 }},
        Accepted{"range_ends_are_inside",
                 {"--stereo", "0", "--volume", "1", "--buffer", "65536", "--seconds", "21600"},
                 [](const Options& o) { return o.stereo == 0.0 && o.volume == 1.0 && o.buffer == 65536; }},
        Accepted{"words",
                 {"--model=a500", "--filter", "off"},
                 [](const Options& o) { return o.model == 0 && o.filter == -1; }},
        Accepted{"loop_render_with_cap",
                 {"--loop", "--seconds", "3", "-o", "x.wav", "a.mod"},
                 [](const Options& o) { return o.loop && o.seconds == 3.0; }},
        Accepted{"nothing_plays_the_built_in_song", {}, [](const Options& o) { return o.files.empty(); }}),
    [](const auto& info) { return info.param.name; });

// The fragment is matched anywhere in the message, so a row can pin down the part that matters and
// leave the rest free to change.
struct Refused {
  const char* name;
  std::vector<const char*> args;
  const char* says;  // part of the error line
};

class OptionsRefuse : public ::testing::TestWithParam<Refused> {};

// Besides the fragment, the message must hold no newline, not even at its end.
TEST_P(OptionsRefuse, NamesTheProblem) {
  std::string error;
  EXPECT_FALSE(parse(GetParam().args, error));
  EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
}

// Several rows guard cases that a simple check lets through. Every ordered comparison with nan is
// false, so a test for "too small or too large" alone would accept it. "5s" starts with a valid
// number, so the whole word has to be used up. "-1" after --mute is taken as its value and fails
// on range, not as an unknown option. A missing value and an empty one, "-o" and "--output=", get
// different messages. In the bundle "-iz" just the unknown letter is named.
INSTANTIATE_TEST_SUITE_P(
    Errors, OptionsRefuse,
    ::testing::Values(
        Refused{"unknown_long", {"--bogus"}, "unknown option --bogus"},
        Refused{"unknown_long_with_value", {"--bogus=1"}, "unknown option --bogus"},
        Refused{"unknown_in_a_bundle", {"-iz"}, "unknown option -z"},
        Refused{"flag_given_a_value", {"--loop=1"}, "--loop takes no value"},
        Refused{"value_missing", {"a.mod", "--seconds"}, "--seconds needs a value"},
        Refused{"output_missing", {"-o"}, "-o needs a value"},
        Refused{"output_empty", {"--output="}, "--output needs a file name"},
        Refused{"seconds_nan", {"--seconds", "nan"}, "--seconds takes a number above 0 and up to 21600"},
        Refused{"seconds_infinite", {"--seconds=inf"}, "above 0 and up to 21600, not \"inf\""},
        Refused{"seconds_zero", {"--seconds", "0"}, "above 0"},
        Refused{"seconds_beyond_a_wav", {"--seconds", "30000"}, "up to 21600"},
        Refused{"seconds_trailing_text", {"--seconds", "5s"}, "not \"5s\""},
        Refused{"volume_above_one", {"--volume", "5"}, "--volume takes a number 0 ... 1, not \"5\""},
        Refused{"stereo_above_one", {"--stereo", "2"}, "--stereo takes a number 0 ... 1"},
        Refused{"stereo_negative", {"--stereo=-0.5"}, "--stereo takes a number 0 ... 1"},
        Refused{"mute_negative", {"--mute", "-1"}, "--mute takes a voice number 0 ... 255"},
        Refused{"quality_two", {"--quality", "2"}, "--quality takes 0 or 1"},
        Refused{"buffer_small", {"--buffer", "1024"}, "--buffer takes a number 2048 ... 65536"},
        Refused{"force_zero", {"--force", "0"}, "--force takes a number 1 ... 99"},
        Refused{"subsong_fraction", {"--subsong", "1.5"}, "--subsong takes a number 0 ... 255"},
        Refused{"model_unknown", {"--model", "a600"}, "--model takes a500 or a1200, not \"a600\""},
        Refused{"filter_unknown", {"--filter=maybe"}, "--filter takes auto, on or off"},
        Refused{"output_with_two_files",
                {"-o", "x.wav", "a.mod", "b.mod"},
                "--output takes exactly one FILE, not 2"},
        Refused{"loop_render_without_cap",
                {"--loop", "-o", "x.wav", "a.mod"},
                "--loop with --output needs --seconds"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace trackplay::cli
