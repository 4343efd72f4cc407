/*
 * Checks Inflater from two sides. Data from seeded generators or corpus files is compressed by
 * zlib and must come back unchanged, while streams put together bit by bit reach the edge cases
 * and error codes that zlib would not produce. Both kinds end in inflateBytes, or in inflateError
 * where a failure code is expected. For the hand-made streams, BitWriter packs the bits, CodeTable
 * turns code lengths into Huffman codes, and dynamicHeader and dynamicBlock write a block's header
 * through them before the test emits symbols with the returned tables.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ZlibPeer.h"
#include "trackplay/zip/Inflater.h"

namespace trackplay {
namespace {

using test::deflateRaw;
using test::DeflateSettings;
using Bytes = std::vector<uint8_t>;

// Sets the limit before inflating and passes any InflateError on to the caller. The checks on
// position and byte order are EXPECTs, so a failure there is recorded and the bytes are still
// returned for comparison.
Bytes inflateBytes(const Bytes& compressed, int limit = Inflater::DEFAULT_OUTPUT_LIMIT) {
  Inflater inflater;
  inflater.outputLimit = limit;
  inflater.input(ByteStream(compressed));
  EXPECT_EQ(inflater.inflate(), 0);
  EXPECT_EQ(inflater.output.position(), 0);
  EXPECT_EQ(inflater.output.endian, Endian::Little);
  return inflater.output.data;
}

// Gives the code of the InflateError thrown, or 0 if the stream inflates. Other exception types
// are not caught and fail the test.
int inflateError(const Bytes& compressed, int limit = Inflater::DEFAULT_OUTPUT_LIMIT) {
  try {
    inflateBytes(compressed, limit);
  } catch (const InflateError& e) {
    return e.code();
  }
  return 0;
}

// Reports the first differing byte instead of dumping megabytes.
::testing::AssertionResult sameBytes(const Bytes& actual, const Bytes& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // The four-iterator form stops at the end of the shorter buffer. If one buffer is a prefix of
  // the other, the reported offset is the shorter size.
  const auto diff = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                       << ", first difference at " << (diff.first - actual.begin());
}

// ---- Inputs for the comparison with zlib ----

Bytes randomBytes(size_t n, uint32_t seed) {
  // The standard fixes the sequence of mt19937, so a failing size and seed can be reproduced on
  // another machine.
  std::mt19937 rng(seed);
  Bytes out(n);
  for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// Joins words picked by the seed. The loop may overshoot by part of a word, so the final resize
// cuts to exactly n bytes; n = 0 gives an empty result.
Bytes textLike(size_t n, uint32_t seed) {
  static const std::array<std::string, 16> WORDS = {
      "pattern ",  "sample ", "the ", "volume ", "loop ", "of ",       "tempo ",     "and ",
      "vibrato\n", "period ", "a ",   "note ",   "row ",  "finetune ", "arpeggio, ", "order\n"};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < n) {
    const std::string& word = WORDS[rng() % WORDS.size()];
    out.insert(out.end(), word.begin(), word.end());
  }
  out.resize(n);
  return out;
}

// Long runs and a recurring motif: matches of every length, many at distance 1.
Bytes repetitive(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out;
  const Bytes motif = {0x10, 0x20, 0x30, 0x40, 0x7F, 0x80};
  while (out.size() < n) {
    if (rng() % 2) {
      // Runs are 1 to 300 bytes of a value from 0 to 3. Those well above 258, the longest DEFLATE
      // match, need more than one match.
      out.insert(out.end(), rng() % 300 + 1, static_cast<uint8_t>(rng() % 4));
    } else {
      // Counts down to and including 0, which gives 1 to 50 copies of the six-byte motif, and so
      // matches at distance 6.
      for (int i = rng() % 50; i >= 0; --i) out.insert(out.end(), motif.begin(), motif.end());
    }
  }
  out.resize(n);
  return out;
}

// Pairs a generator with the name shown in failure traces. The three generators share one
// signature, size and then seed, so that the tests can loop over them.
struct Kind {
  const char* name;
  Bytes (*make)(size_t, uint32_t);
};
const std::array<Kind, 3> KINDS = {{{"random", randomBytes}, {"text", textLike}, {"repetitive", repetitive}}};

struct Strategy {
  const char* name;
  int value;
};
// These change which blocks and matches zlib emits: huffman-only gives literals without matches,
// rle keeps matches to distance 1, and fixed avoids dynamic codes.
const std::array<Strategy, 5> STRATEGIES = {{{"default", Z_DEFAULT_STRATEGY},
                                             {"filtered", Z_FILTERED},
                                             {"huffman-only", Z_HUFFMAN_ONLY},
                                             {"rle", Z_RLE},
                                             {"fixed", Z_FIXED}}};

// Callers set a SCOPED_TRACE first, because a failure here does not say which input or settings
// were used.
void expectRoundTrip(const Bytes& data, DeflateSettings settings) {
  EXPECT_TRUE(sameBytes(inflateBytes(deflateRaw(data, settings)), data));
}

TEST(InflaterAgainstZlib, EveryLevelAndStrategyOnSmallAndMediumInputs) {
  // Size 0 covers a stream without data. 70000 is more than the 65535 bytes one stored block can
  // hold, so level 0 must split it, and it is also larger than the 32 KiB window.
  for (const size_t size : {size_t{0}, size_t{1}, size_t{300}, size_t{70000}}) {
    for (const Kind& kind : KINDS) {
      // The size doubles as the seed, so each size has its own fixed data.
      const Bytes data = kind.make(size, static_cast<uint32_t>(size));
      for (const Strategy& strategy : STRATEGIES) {
        for (int level = 0; level <= 9; ++level) {
          SCOPED_TRACE(::testing::Message()
                       << kind.name << " " << size << " bytes, " << strategy.name << " level " << level);
          expectRoundTrip(data, {level, strategy.value});
        }
      }
    }
  }
}

TEST(InflaterAgainstZlib, MegabyteInputsWithFarDistances) {
  for (const Kind& kind : KINDS) {
    // 1 MiB is 32 times the 32 KiB window, so the window slides many times and matches can reach
    // far back.
    const Bytes data = kind.make(size_t{1} << 20, 7);
    for (const Strategy& strategy : STRATEGIES) {
      SCOPED_TRACE(::testing::Message() << kind.name << ", " << strategy.name);
      expectRoundTrip(data, {6, strategy.value});
    }
    SCOPED_TRACE(::testing::Message() << kind.name << ", 4 MiB");
    // Naming the level alone leaves the other DeflateSettings at their defaults, so the 4 MiB
    // input runs once per kind, not once per strategy.
    expectRoundTrip(kind.make(size_t{4} << 20, 8), {9});
  }
}

TEST(InflaterAgainstZlib, SmallWindowsAndMemory) {
  const Bytes data = textLike(200000, 3);
  // windowBits 9 keeps distances within 512 bytes. A low memLevel shrinks zlib's symbol buffer,
  // which makes it close blocks sooner and so send more block headers.
  for (const int windowBits : {9, 12, 15}) {
    for (const int memLevel : {1, 9}) {
      SCOPED_TRACE(::testing::Message() << "window " << windowBits << ", memLevel " << memLevel);
      expectRoundTrip(data, {9, Z_DEFAULT_STRATEGY, windowBits, memLevel});
    }
  }
}

// One stream holding stored, fixed and dynamic blocks and the empty stored blocks of sync flushes.
TEST(InflaterAgainstZlib, StreamMixingBlockTypes) {
  const Bytes data = textLike(300000, 11);
  // Zero initialization leaves the allocator pointers null, which makes zlib use its own
  // allocators.
  z_stream z{};
  // The negative window size asks zlib for raw DEFLATE, without the zlib header and checksum.
  ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound reckons with one finishing call. The extra 4096 bytes make room for the flush
  // after each chunk and for the changes of settings.
  Bytes compressed(deflateBound(&z, data.size()) + 4096);
  z.next_out = compressed.data();
  z.avail_out = static_cast<uInt>(compressed.size());
  const size_t chunk = 25000;
  const std::array<std::pair<int, int>, 4> settings = {
      {{0, Z_DEFAULT_STRATEGY}, {6, Z_FIXED}, {9, Z_DEFAULT_STRATEGY}, {1, Z_HUFFMAN_ONLY}}};
  // 300000 bytes in chunks of 25000 make 12 rounds, so each of the four settings is used three
  // times.
  for (size_t at = 0, i = 0; at < data.size(); at += chunk, ++i) {
    // The output buffer must be in place before this call, since changing the settings can make
    // zlib write out pending data.
    ASSERT_EQ(deflateParams(&z, settings[i % 4].first, settings[i % 4].second), Z_OK);
    z.next_in = const_cast<Bytef*>(data.data() + at);
    z.avail_in = static_cast<uInt>(std::min(chunk, data.size() - at));
    // The round at 275000 reaches 300000 and finishes the stream. Earlier rounds sync-flush, which
    // brings the output to a byte boundary and keeps the stream open.
    const bool end = at + chunk >= data.size();
    ASSERT_NE(deflate(&z, end ? Z_FINISH : Z_SYNC_FLUSH), Z_STREAM_ERROR);
  }
  // The buffer was sized for the worst case, so it is cut to the bytes written before it is
  // inflated.
  compressed.resize(z.total_out);
  deflateEnd(&z);
  EXPECT_TRUE(sameBytes(inflateBytes(compressed), data));
}

TEST(InflaterAgainstZlib, CorpusModules) {
  const std::filesystem::path corpus = TRACKPLAY_CORPUS_DIR;
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  int checked = 0;
  for (const auto& file : std::filesystem::recursive_directory_iterator(corpus)) {
    // Stops checking after 12 files to bound the running time. Directory order is unspecified, so
    // which 12 are taken can differ between machines.
    if (!file.is_regular_file() || file.path().filename() == "MANIFEST.tsv" || checked == 12) continue;
    ByteStream module;
    ASSERT_TRUE(module.readFile(file.path().string()));
    SCOPED_TRACE(file.path().string());
    expectRoundTrip(module.data, {9});
    ++checked;
  }
  // A missing corpus skips the test, but a corpus directory without a usable file fails it.
  EXPECT_GT(checked, 0);
}

// ---- Hand-made streams ----

// Writes a DEFLATE bit stream: header fields and extra bits least significant bit first, Huffman codes
// most significant bit first.
class BitWriter {
 public:
  BitWriter& bits(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) bit(value >> i & 1);
    return *this;
  }
  // code(6, 3) writes 1, 1, 0, whereas bits(6, 3) writes 0, 1, 1. Mixing the two up gives a stream
  // that decodes to something else.
  BitWriter& code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) bit(code >> i & 1);
    return *this;
  }
  BitWriter& blockHeader(bool last, int type) { return bits(last, 1).bits(type, 2); }
  // The fixed literal/length code.
  BitWriter& fixedSymbol(int symbol) {
    // 'a' is 97, so it becomes 0x30 + 97 = 0x91 in 8 bits.
    if (symbol < 144) return code(0x30 + symbol, 8);
    if (symbol < 256) return code(0x190 + symbol - 144, 9);
    // End of block, 256, is seven zero bits.
    if (symbol < 280) return code(symbol - 256, 7);
    // 285 becomes 0xC5. Symbols 286 and 287 also get codes here, 0xC6 and 0xC7, which the error
    // tests use although no valid stream may contain them.
    return code(0xC0 + symbol - 280, 8);
  }
  BitWriter& fixedDistance(int symbol) { return code(symbol, 5); }
  Bytes bytes() const { return out; }

 private:
  void bit(uint32_t b) {
    // A zero byte is added before each group of eight bits, so out.back() exists when the bit is
    // set and the unused high bits of the last byte stay 0.
    if (count % 8 == 0) out.push_back(0);
    out.back() |= static_cast<uint8_t>(b << (count % 8));
    ++count;
  }
  Bytes out;
  int count = 0;
};

// Canonical codes for a list of lengths, as the RFC's next_code construction assigns them.
struct CodeTable {
  // Lengths must lie in 0 to 15, since they index the tables below. Nothing checks that they form
  // a complete code, which lets the error tests build bad ones.
  explicit CodeTable(const std::vector<int>& lengths) : lengths(lengths), codes(lengths.size()) {
    std::array<int, 16> perLength{};
    for (int len : lengths) ++perLength[len];
    // Symbols of length 0 have no code. Counting them would shift the first code of every length.
    perLength[0] = 0;
    std::array<int, 16> next{};
    // With lengths 1, 2, 2 the first code of length 1 is 0 and that of length 2 is (0 + 1) << 1 =
    // 2, so the symbols get 0, 10 and 11 in binary.
    for (int len = 1, code = 0; len < 16; ++len) {
      code = (code + perLength[len - 1]) << 1;
      next[len] = code;
    }
    // Symbols of equal length take consecutive codes in symbol order, as a decoder assumes when it
    // rebuilds the code.
    for (size_t s = 0; s < lengths.size(); ++s) {
      if (lengths[s]) codes[s] = next[lengths[s]]++;
    }
  }
  void emit(BitWriter& w, int symbol) const { w.code(codes[symbol], lengths[symbol]); }
  std::vector<int> lengths;
  std::vector<int> codes;
};

// The order in which a block header sends the lengths of the code-length symbols. With hclen 4
// just those of 16, 17, 18 and 0 are sent.
constexpr std::array<int, 19> ORDER = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A dynamic block header up to its code-length code, which is returned for writing the lengths.
CodeTable dynamicHeader(BitWriter& w, int hlit, int hdist, const std::vector<int>& codeLengthLengths,
                        int hclen = 19) {
  // The counts are stored less their minimum: 258, 4 and 19 are written as 1, 3 and 15.
  w.blockHeader(true, 2).bits(hlit - 257, 5).bits(hdist - 1, 5).bits(hclen - 4, 4);
  // Lengths beyond hclen are not sent but still enter the returned table, so callers with a short
  // hclen must leave them 0.
  for (int i = 0; i < hclen; ++i) w.bits(codeLengthLengths[ORDER[i]], 3);
  return CodeTable(codeLengthLengths);
}

// Every length 0..15 as a plain 4-bit code-length symbol, no repeats.
const std::vector<int> PLAIN_LENGTHS = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0, 0, 0};

// A dynamic block with the given literal/length and distance code lengths written out one by one;
// returns the literal/length and distance codes for writing the block's data.
std::pair<CodeTable, CodeTable> dynamicBlock(BitWriter& w, const std::vector<int>& lit,
                                             const std::vector<int>& dist) {
  // Sixteen codes of 4 bits fill the code space, and each length is its own code. The lists need
  // at least 257 and 1 entries, or the header counts would go negative.
  const CodeTable lengthCode =
      dynamicHeader(w, static_cast<int>(lit.size()), static_cast<int>(dist.size()), PLAIN_LENGTHS);
  // Both lists go out as one sequence, literal/length first; the decoder splits them by the header
  // counts.
  for (int len : lit) lengthCode.emit(w, len);
  for (int len : dist) lengthCode.emit(w, len);
  return {CodeTable(lit), CodeTable(dist)};
}

std::vector<int> lengthsWith(int n, std::initializer_list<std::pair<int, int>> coded) {
  std::vector<int> lengths(n, 0);
  for (auto [symbol, length] : coded) lengths[symbol] = length;
  return lengths;
}

TEST(Inflater, EmptyStoredBlockGivesEmptyOutput) {
  // Last-block bit set and type 0, then length 0 and its complement 0xFFFF.
  EXPECT_TRUE(inflateBytes({0x01, 0x00, 0x00, 0xFF, 0xFF}).empty());
}

TEST(Inflater, LongestMatchAtDistanceOneRepeatsTheByte) {
  BitWriter w;
  // Symbol 285 is a match of 258 without extra bits, so the total is 1 + 258 = 259. The match
  // overlaps its own output, so the copy must reuse bytes it has just written.
  w.blockHeader(true, 1).fixedSymbol('x').fixedSymbol(285).fixedDistance(0).fixedSymbol(256);
  EXPECT_EQ(inflateBytes(w.bytes()), Bytes(259, 'x'));
}

TEST(Inflater, DistanceMayReachTheFirstByteButNotBeyond) {
  const auto stream = [](int distanceSymbol) {
    BitWriter w;
    // After two literals, symbol 257 copies three bytes. Distance 2 starts at the first byte and
    // overlaps itself; distance 3 would start one byte before the output.
    w.blockHeader(true, 1).fixedSymbol('a').fixedSymbol('b').fixedSymbol(257).fixedDistance(distanceSymbol);
    return w.fixedSymbol(256).bytes();
  };
  EXPECT_EQ(inflateBytes(stream(1)), (Bytes{'a', 'b', 'a', 'b', 'a'}));  // distance 2
  EXPECT_EQ(inflateError(stream(2)), InflateError::DISTANCE_TOO_FAR);    // distance 3
}

TEST(Inflater, BytesAfterTheLastBlockAreIgnored) {
  const Bytes data = textLike(5000, 1);
  Bytes compressed = deflateRaw(data);
  // The last-block flag ends decoding, so these six bytes must neither appear in the output nor
  // raise an error.
  compressed.insert(compressed.end(), {0x50, 0x4B, 0x07, 0x08, 0xFF, 0xFF});
  EXPECT_TRUE(sameBytes(inflateBytes(compressed), data));
}

TEST(Inflater, StreamCutAnywhereDidNotTerminate) {
  for (const Bytes& data : {textLike(3000, 5), randomBytes(700, 5)}) {
    for (const int level : {0, 1, 9}) {
      const Bytes full = deflateRaw(data, {level});
      // Covers each proper prefix, including the empty one. Level 0 puts cuts inside stored
      // headers and data, the other levels inside compressed blocks.
      for (size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE(::testing::Message()
                     << "level " << level << ", cut at " << cut << " of " << full.size());
        ASSERT_EQ(inflateError(Bytes(full.begin(), full.begin() + cut)), InflateError::UNTERMINATED);
      }
    }
  }
}

TEST(Inflater, ErrorsOfMalformedStreams) {
  struct Case {
    const char* what;
    Bytes stream;
    int code;
  };
  std::vector<Case> cases;
  const auto add = [&](const char* what, const BitWriter& w, int code) {
    cases.push_back({what, w.bytes(), code});
  };
  {
    BitWriter w;
    add("block type 3", w.blockHeader(true, 3), InflateError::INVALID_BLOCK);
  }
  for (const int distance : {30, 31}) {
    BitWriter w;
    // The 16 zero bits are padding, so the decoder meets the bad distance code instead of running
    // out of input and reporting UNTERMINATED.
    w.blockHeader(true, 1).fixedSymbol('a').fixedSymbol(257).fixedDistance(distance).bits(0, 16);
    add("fixed distance code 30 or 31", w, InflateError::INVALID_BLOCK);
  }
  for (const int symbol : {286, 287}) {
    BitWriter w;
    add("length symbol 286 or 287", w.blockHeader(true, 1).fixedSymbol('a').fixedSymbol(symbol),
        InflateError::INVALID_CODE);
  }
  // The complement of 5 is 0xFFFA, but the bytes FA FE give 0xFEFA.
  cases.push_back(
      {"stored length without complement", {0x01, 0x05, 0x00, 0xFA, 0xFE}, InflateError::STORED_LENGTH});
  cases.push_back({"stored block cut in its header", {0x01, 0x05, 0x00, 0xFA}, InflateError::UNTERMINATED});
  cases.push_back(
      {"stored block cut in its data", {0x01, 0x02, 0x00, 0xFD, 0xFF, 'a'}, InflateError::UNTERMINATED});
  cases.push_back({"no input at all", {}, InflateError::UNTERMINATED});
  {
    BitWriter w;
    // 30 stands for 257 + 30 = 287 codes, one more than the 286 allowed.
    add("287 literal/length codes", w.blockHeader(true, 2).bits(30, 5).bits(0, 5).bits(0, 4).bits(0, 16),
        InflateError::TOO_MANY_CODES);
  }
  {
    BitWriter w;
    // 30 stands for 1 + 30 = 31 codes, one more than the 30 allowed.
    add("31 distance codes", w.blockHeader(true, 2).bits(0, 5).bits(30, 5).bits(0, 4).bits(0, 16),
        InflateError::TOO_MANY_CODES);
  }
  {
    BitWriter w;
    // A single code of length 1 fills half of the code space, which is refused for the code-length
    // code.
    dynamicHeader(w, 257, 1, lengthsWith(19, {{16, 1}}), 4);
    add("incomplete code-length code", w, InflateError::CODE_LENGTHS_INCOMPLETE);
  }
  {
    BitWriter w;
    // 1/2 + 1/4 + 1/4 + 1/2 = 1.5 times the code space.
    dynamicHeader(w, 257, 1, lengthsWith(19, {{16, 1}, {17, 2}, {18, 2}, {0, 1}}), 4);
    add("over-subscribed code-length code", w, InflateError::CODE_LENGTHS_INCOMPLETE);
  }
  {
    BitWriter w;
    // Two codes of length 1 are complete, so the header passes and the first symbol, 16, asks to
    // repeat a length that does not exist yet.
    dynamicHeader(w, 257, 1, lengthsWith(19, {{16, 1}, {17, 1}}), 4).emit(w, 16);
    add("repeat before any length", w.bits(0, 2), InflateError::REPEAT_WITHOUT_FIRST);
  }
  {
    BitWriter w;
    const CodeTable cl = dynamicHeader(w, 257, 1, lengthsWith(19, {{18, 1}, {0, 1}}), 4);
    cl.emit(w, 18);
    w.bits(127, 7);  // 138 zeros
    cl.emit(w, 18);
    // 257 + 1 = 258 lengths are due, and 138 + 121 = 259. Extra bits of 109 would have fitted
    // exactly.
    add("repeat one past the 258 lengths", w.bits(110, 7), InflateError::REPEAT_TOO_LONG);  // 121 zeros
  }
  {
    BitWriter w;
    dynamicBlock(w, lengthsWith(257, {{'a', 2}, {256, 2}}), {1});
    add("incomplete literal/length code of two symbols", w, InflateError::INVALID_LITERAL_LENGTHS);
  }
  {
    BitWriter w;
    dynamicBlock(w, lengthsWith(257, {{'a', 1}, {'b', 1}, {256, 1}}), {1});
    add("over-subscribed literal/length code", w, InflateError::INVALID_LITERAL_LENGTHS);
  }
  {
    BitWriter w;
    // The literal/length code is complete here, so the error can come only from the distance code,
    // whose two codes fill half of the space.
    dynamicBlock(w, lengthsWith(257, {{'a', 1}, {256, 1}}), {2, 2});
    add("incomplete distance code of two symbols", w, InflateError::INVALID_DISTANCE_LENGTHS);
  }
  {
    BitWriter w;
    // A distance code without symbols is accepted in the header. The error comes when symbol 257
    // needs a distance.
    const auto [lit, dist] = dynamicBlock(w, lengthsWith(258, {{'a', 1}, {256, 2}, {257, 2}}), {0});
    lit.emit(w, 'a');
    lit.emit(w, 257);
    add("length symbol with an empty distance code", w.bits(0, 16), InflateError::INVALID_BLOCK);
  }
  {
    BitWriter w;
    // With no lengths at all the expected code differs from the incomplete case above: the failure
    // is INVALID_BLOCK.
    dynamicHeader(w, 257, 1, std::vector<int>(19, 0), 4);
    add("empty code-length code", w.bits(0, 16), InflateError::INVALID_BLOCK);
  }
  {
    BitWriter w;
    // 'a' has the one-bit code 0, so the zero padding of the last byte reads as more 'a's until
    // the input ends.
    const auto [lit, dist] = dynamicBlock(w, lengthsWith(257, {{'a', 1}}), {1});
    lit.emit(w, 'a');
    add("no end-of-block code", w, InflateError::UNTERMINATED);
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(inflateError(c.stream), c.code);
  }
}

TEST(Inflater, ErrorsCarryTheirMessages) {
  BitWriter w;
  try {
    inflateBytes(w.blockHeader(true, 3).bytes());
    FAIL() << "no error";
  } catch (const InflateError& e) {
    EXPECT_STREQ(e.what(), "Invalid block type.");
  }
  // Built from the code alone, which shows that the message follows from the code and needs no
  // stream.
  EXPECT_STREQ(InflateError(InflateError::DISTANCE_TOO_FAR).what(), "Distance is too far back.");
  EXPECT_STREQ(InflateError(InflateError::REPEAT_WITHOUT_FIRST).what(),
               "Repeat lengths with no first length.");
}

TEST(Inflater, DynamicCodesOfOneSymbolAndRepeatsAcrossTheTwoLists) {
  {
    // A literal/length code of the end-of-block symbol alone, at any length, is accepted.
    for (const int length : {1, 7, 15}) {
      BitWriter w;
      // One code of 1, 7 or 15 bits leaves the code space incomplete, which is tolerated for a
      // single symbol but not for two.
      const auto [lit, dist] = dynamicBlock(w, lengthsWith(257, {{256, length}}), {0});
      lit.emit(w, 256);
      EXPECT_TRUE(inflateBytes(w.bytes()).empty()) << "length " << length;
    }
  }
  {
    // Literals only, with no distance code at all.
    BitWriter w;
    // The header cannot announce fewer than one distance length, so having no distance code is
    // written as one length of 0.
    const auto [lit, dist] = dynamicBlock(w, lengthsWith(257, {{'a', 1}, {256, 1}}), {0});
    lit.emit(w, 'a');
    lit.emit(w, 'a');
    lit.emit(w, 256);
    EXPECT_EQ(inflateBytes(w.bytes()), (Bytes{'a', 'a'}));
  }
  {
    // The lengths of symbols 256 and 257 and of all four distance symbols are 2, sent as one 2 and a
    // repeat of it that runs on from the literal/length list into the distance list.
    BitWriter w;
    // 1/2 + 1/4 + 1/8 + 1/8 fills the code space. All 19 lengths are sent because symbol 1 comes
    // next to last in ORDER.
    const CodeTable lengthCode = dynamicHeader(w, 258, 4, lengthsWith(19, {{0, 1}, {1, 2}, {2, 3}, {16, 3}}));
    for (int s = 0; s < 256; ++s) lengthCode.emit(w, s == 'a' ? 1 : 0);
    lengthCode.emit(w, 2);
    lengthCode.emit(w, 16);
    // Two extra bits of value 2 mean 3 + 2 = 5 repeats: symbol 257 and the four distance symbols.
    w.bits(2, 2);  // five more
    const CodeTable lit(lengthsWith(258, {{'a', 1}, {256, 2}, {257, 2}}));
    const CodeTable dist({2, 2, 2, 2});
    lit.emit(w, 'a');
    lit.emit(w, 257);  // length 3
    dist.emit(w, 0);   // distance 1
    lit.emit(w, 256);
    EXPECT_EQ(inflateBytes(w.bytes()), Bytes(4, 'a'));
  }
}

// ---- The output bound ----

// One literal and then `copies` matches of 258 bytes at distance 1.
Bytes run(int copies) {
  BitWriter w;
  w.blockHeader(true, 1).fixedSymbol(0);
  // A match costs 8 + 5 = 13 bits and yields 258 bytes, so a small stream gives a very large
  // output.
  for (int i = 0; i < copies; ++i) w.fixedSymbol(285).fixedDistance(0);
  return w.fixedSymbol(256).bytes();
}

TEST(InflaterOutputLimit, OutputMayFillTheLimitButNotPassIt) {
  // 775 bytes fit a limit of 775 and fail at 774. The cases below apply the same bound to a single
  // literal and to a stored block of 5 bytes with limit 4.
  const int size = 1 + 3 * 258;
  EXPECT_EQ(inflateBytes(run(3), size).size(), static_cast<size_t>(size));
  EXPECT_EQ(inflateError(run(3), size - 1), InflateError::OUTPUT_TOO_LARGE);
  EXPECT_EQ(inflateError(run(0), 0), InflateError::OUTPUT_TOO_LARGE);
  EXPECT_EQ(inflateError({0x01, 0x05, 0x00, 0xFA, 0xFF, 1, 2, 3, 4, 5}, 4), InflateError::OUTPUT_TOO_LARGE);
  EXPECT_STREQ(InflateError(InflateError::OUTPUT_TOO_LARGE).what(),
               "Inflated data exceeds the output limit.");
}

TEST(InflaterOutputLimit, DefaultLimitStopsABomb) {
  EXPECT_EQ(Inflater::DEFAULT_OUTPUT_LIMIT, 256 << 20);
  // 268435456 / 258 rounds down to 1040447. One more copy gives 268435585 bytes with the literal,
  // 129 over the limit, from a stream of about 1.7 million bytes.
  const Bytes bomb = run((Inflater::DEFAULT_OUTPUT_LIMIT / 258) + 1);
  EXPECT_LT(bomb.size(), size_t{2} << 20);
  EXPECT_EQ(inflateError(bomb), InflateError::OUTPUT_TOO_LARGE);
}

}  // namespace
}  // namespace trackplay
