#include <gtest/gtest.h>

#include <time.h>

#include <limits>

#include "fakes/iphone/binary_plist_writer.h"
#include "iphone/plist_reader.h"
#include "iphone/plist_xml_writer.h"

namespace qv {
namespace {

PlistReadResult read_text(const std::string& text) {
  return read_plist(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

PlistDict sample() {
  PlistDict inner;
  inner.set("Flag", true);
  inner.set("Off", false);
  PlistDict dict;
  dict.set("Zeta", "last & <first>");
  dict.set("Alpha", -42);
  dict.set("Big", std::int64_t{1} << 40);
  dict.set("Real", 2.5);
  dict.set("When", PlistDate{0});
  dict.set("Blob", bytes_of(std::string("\x00\xff\x10", 3)));
  dict.set("List", PlistArray{PlistValue("a"), PlistValue(1), PlistValue(PlistArray{})});
  dict.set("Inner", inner);
  dict.set("Empty", PlistDict{});
  dict.set("Unicode", "Anna’s iPhone 📷");
  return dict;
}

TEST(PlistXmlWriter, LayoutAndKeyOrder) {
  PlistDict dict;
  dict.set("MessageType", "ListDevices");
  dict.set("kLibUSBMuxVersion", 3);
  dict.set("Nested", PlistArray{PlistValue(true)});
  EXPECT_EQ(*write_plist_xml(dict),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "<dict>\n"
            "\t<key>MessageType</key>\n"
            "\t<string>ListDevices</string>\n"
            "\t<key>kLibUSBMuxVersion</key>\n"
            "\t<integer>3</integer>\n"
            "\t<key>Nested</key>\n"
            "\t<array>\n"
            "\t\t<true/>\n"
            "\t</array>\n"
            "</dict>\n"
            "</plist>\n");
}

TEST(PlistXmlWriter, RefusesTextThatXmlCannotCarry) {
  std::string error;
  EXPECT_FALSE(write_plist_xml(PlistValue(std::string("bad \xff byte")), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(write_plist_xml(PlistValue(std::string("bell \x07"))));
}

TEST(PlistXmlWriter, RefusesDatesNoCalendarHolds) {
  for (const double seconds : {1.29e28, -1e300, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()}) {
    std::string error;
    EXPECT_FALSE(write_plist_xml(PlistValue(PlistDate{seconds}), &error)) << seconds;
    EXPECT_EQ(error, "date out of range") << seconds;
  }
  EXPECT_NE(write_plist_xml(PlistValue(PlistDate{0}))->find("<date>2001-01-01T00:00:00Z</date>"), std::string::npos);
}

TEST(PlistXmlWriter, TextReadsBackExactly) {
  for (const std::string text : {"a\rb", "\r", "a\r\nb", " ", "\t\n ", "\n", " lead", "trail\t", ""}) {
    PlistDict dict;
    dict.set(text, text);
    dict.set("list", PlistArray{PlistValue(text)});
    const auto read = read_text(*write_plist_xml(dict));
    ASSERT_TRUE(read.value) << read.error;
    EXPECT_EQ(*read.value, PlistValue(dict)) << "[" << text << "]";
  }
}

TEST(PlistReader, XmlAndBinaryFormsReadTheSame) {
  PlistValue original(sample());
  auto xml = read_text(*write_plist_xml(original));
  auto binary = read_text(test::write_plist_binary(original));
  ASSERT_TRUE(xml.value) << xml.error;
  ASSERT_TRUE(binary.value) << binary.error;
  EXPECT_EQ(*xml.value, original);
  EXPECT_EQ(*binary.value, original);
  // Insertion order survives both forms.
  EXPECT_EQ(xml.value->get_if<PlistDict>()->entries().front().first, "Zeta");
  EXPECT_EQ(binary.value->get_if<PlistDict>()->entries().front().first, "Zeta");
}

TEST(PlistReader, BinaryLongContainersAndStrings) {
  PlistArray many;
  for (int i = 0; i < 300; ++i) many.push_back(PlistValue(std::string(20, 'a' + i % 26)));
  PlistValue original(many);
  auto read = read_text(test::write_plist_binary(original));
  ASSERT_TRUE(read.value) << read.error;
  EXPECT_EQ(*read.value, original);
}

TEST(PlistReader, MalformedXmlIsRefused) {
  const std::string head = "<plist version=\"1.0\">";
  const char* bodies[] = {
      "<dict><key>A</key><string>1</string><key>A</key><string>2</string></dict>",  // key twice
      "<dict><key>A</key></dict>",                                                   // key without value
      "<dict><string>x</string></dict>",                                             // value without key
      "<data>!!!</data>",                                                            // bad base64
      "<integer>12x</integer>",
      "<integer>99999999999999999999</integer>",
      "<blob/>",
      "",
  };
  for (const char* body : bodies) EXPECT_FALSE(read_text(head + body + "</plist>").value) << body;
  EXPECT_FALSE(read_text("<dict/>").value);         // no plist root
  EXPECT_FALSE(read_text("<plist><dict>").value);  // not XML
}

std::string binary_of(const PlistValue& value) { return test::write_plist_binary(value); }

TEST(PlistReader, MalformedBinaryIsRefusedWithoutReadingOutside) {
  std::string good = binary_of(PlistValue(sample()));
  std::vector<std::pair<const char*, std::string>> cases;
  cases.emplace_back("truncated", good.substr(0, good.size() - 1));
  cases.emplace_back("signature only", "bplist00");
  std::string bad_table = good;
  bad_table[bad_table.size() - 1] = '\x7f';  // offset table past the end
  cases.emplace_back("table offset", bad_table);
  std::string bad_count = good;
  bad_count[bad_count.size() - 17] = '\x7f';  // object count larger than the table
  cases.emplace_back("object count", bad_count);
  std::string bad_top = good;
  bad_top[bad_top.size() - 9] = '\x7f';  // top object outside the count
  cases.emplace_back("top object", bad_top);

  // An array that holds itself: marker 0xA1, reference 0.
  std::string cycle = "bplist00\xA1";
  cycle += '\0';
  std::size_t table = cycle.size();
  cycle += '\x08';  // offset of object 0
  cycle += std::string(6, '\0') + '\x01' + '\x01' + std::string(7, '\0') + '\x01' + std::string(8, '\0') +
           std::string(7, '\0') + static_cast<char>(table);
  cases.emplace_back("cycle", cycle);

  // A string whose length runs past the object area.
  std::string long_string = "bplist00\x5F\x10\xFF";
  table = long_string.size();
  long_string += '\x08';
  long_string += std::string(6, '\0') + '\x01' + '\x01' + std::string(7, '\0') + '\x01' + std::string(8, '\0') +
                 std::string(7, '\0') + static_cast<char>(table);
  cases.emplace_back("length", long_string);

  for (const auto& [name, bytes] : cases) EXPECT_FALSE(read_text(bytes).value) << name;
}

double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A reply may be 16 MiB: a dictionary of many keys must read in time linear in its size, and a
// key given twice is still found at the end of it.
TEST(PlistReader, ADictionaryOfManyKeysReadsQuicklyAndStillRefusesARepeatedKey) {
  constexpr int keys = 160'000;
  PlistDict many;
  for (int i = 0; i < keys; ++i) many.set("key" + std::to_string(i), i);
  const std::string xml = *write_plist_xml(many);
  const std::string binary = binary_of(many);
  for (const auto& [form, bytes] : {std::pair{"xml", xml}, std::pair{"binary", binary}}) {
    const double start = thread_cpu_seconds();
    const auto read = read_text(bytes);
    // Processor time of this thread, so a busy machine does not stretch it; a quadratic check took 39 s.
    EXPECT_LT(thread_cpu_seconds() - start, 4.0) << form;
    ASSERT_TRUE(read.value) << form << ": " << read.error;
    const auto* dict = read.value->get_if<PlistDict>();
    ASSERT_EQ(dict->size(), static_cast<std::size_t>(keys)) << form;
    EXPECT_EQ(*dict->find_integer("key159999"), 159'999) << form;
  }

  std::string repeated = xml;
  repeated.insert(repeated.rfind("</dict>"), "\t<key>key0</key>\n\t<integer>7</integer>\n");
  const auto refused = read_text(repeated);
  EXPECT_FALSE(refused.value);
  EXPECT_EQ(refused.error, "dictionary key given twice: key0");
}

TEST(PlistReader, DeepNestingIsRefused) {
  PlistValue deep(PlistArray{});
  for (int i = 0; i < kPlistMaxDepth + 5; ++i) deep = PlistValue(PlistArray{deep});
  EXPECT_FALSE(read_text(binary_of(deep)).value);
  std::string xml = "<plist>";
  for (int i = 0; i < kPlistMaxDepth + 5; ++i) xml += "<array>";
  for (int i = 0; i < kPlistMaxDepth + 5; ++i) xml += "</array>";
  EXPECT_FALSE(read_text(xml + "</plist>").value);
}

TEST(PlistReader, SharedObjectsCannotExpandWithoutEnd) {
  // Object k is an array holding object k+1 twice: 2^40 leaves from a few hundred bytes.
  const int levels = 40;
  std::string objects;
  std::vector<std::size_t> offsets;
  for (int k = 0; k < levels; ++k) {
    offsets.push_back(8 + objects.size());
    objects += '\xA2';
    objects += static_cast<char>(k + 1);
    objects += static_cast<char>(k + 1);
  }
  offsets.push_back(8 + objects.size());
  objects += '\x09';
  std::string bytes = "bplist00" + objects;
  std::size_t table = bytes.size();
  for (std::size_t offset : offsets) bytes += static_cast<char>(offset);
  bytes += std::string(6, '\0') + '\x01' + '\x01' + std::string(7, '\0') + static_cast<char>(offsets.size()) +
           std::string(8, '\0') + std::string(7, '\0') + static_cast<char>(table);
  EXPECT_FALSE(read_text(bytes).value);
}

TEST(PlistReader, OneLargeDataObjectSharedManyTimesCannotExpandWithoutEnd) {
  // Object 0 is an array holding object 1, a 1 MiB data object, 100 times: 100 MiB from 1 MiB.
  const std::size_t data_size = 1u << 20;
  const int copies = 100;
  std::string bytes = "bplist00";
  const std::size_t array_offset = bytes.size();
  bytes += '\xAF';
  bytes += '\x10';
  bytes += static_cast<char>(copies);
  bytes += std::string(copies, '\x01');
  const std::size_t data_offset = bytes.size();
  bytes += '\x4F';
  bytes += '\x12';
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((data_size >> shift) & 0xFF);
  bytes += std::string(data_size, 'x');
  const std::size_t table = bytes.size();
  for (std::size_t offset : {array_offset, data_offset})
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((offset >> shift) & 0xFF);
  bytes += std::string(6, '\0') + '\x04' + '\x01' + std::string(7, '\0') + '\x02' + std::string(8, '\0') +
           std::string(4, '\0');
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((table >> shift) & 0xFF);
  EXPECT_FALSE(read_text(bytes).value);
}

}  // namespace
}  // namespace qv
