// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include "base/Errors.h"
#include "base/JsonAccess.h"

namespace korvel {
namespace {

// Pins down how JSON text is parsed, read by member name and written back as compact ASCII. Input
// goes through Parsed, which records a failure and hands back a default JSONValue when the text is
// refused, so the rest of the test still runs. Calls expected to throw go through Raised, which
// folds class name and message into one string for an exact comparison. The writer tests build a
// value by hand or parse one, then compare the whole serialized string, so member order, escapes
// and number spelling all count.
JSONValue Parsed(std::string_view text) {
  auto v = JSONValue::Parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : JSONValue();
}

// The exception kind and message a call raised, or "none".
template <typename F>
std::string Raised(F&& f) {
  try {
    // Whatever the call returns is dropped. A throw of a type not derived from Exception is not
    // caught here and fails the running test instead of yielding a string.
    f();
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return "none";
}

// The last argument makes the member required: when it is absent, true raises and false gives the
// default. A JSON null counts as present and reads as "null", not as the default; objects and
// arrays read as an empty text. Numbers keep their source spelling, so 12.50 does not become 12.5,
// and the first of two members with the same name wins.
TEST(GetValueStr, GivesTheTextValueOfEveryType) {
  const std::string text =
      R"({"int":12,"dec":12.50,"exp":-1E+3,"null":null,"t":true,"f":false,"obj":{"a":1},)"
      R"("arr":[1],"str":"caf\u00e9 \ud83d\ude00 \/\"\\\n","empty":"","dup":"first","dup":"second"})";
  const JSONValue o = Parsed(text);
  const std::pair<const char*, std::string> cases[] = {
      {"int", "12"},
      {"dec", "12.50"},
      {"exp", "-1E+3"},
      {"null", "null"},
      {"t", "true"},
      {"f", "false"},
      {"obj", ""},
      {"arr", ""},
      {"empty", ""},
      {"dup", "first"},
      {"str", "café 😀 /\"\\\n"},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(GetValueStr(&o, name, "dflt", true), expected) << name;
  }
  EXPECT_EQ(GetValueStr(&o, "missing", "dflt", false), "dflt");
  EXPECT_EQ(Raised([&] { GetValueStr(&o, "missing", "", true); }),
            "EJSONValueNotAssigned: \"missing\" non assigné");
  // A call without params reads as an object without members.
  EXPECT_EQ(GetValueStr(nullptr, "library", "d", false), "d");
  EXPECT_EQ(Raised([] { GetValueStr(nullptr, "library", "", true); }),
            "EJSONValueNotAssigned: \"library\" non assigné");
}

// A present member of the wrong type raises a different exception from a missing one, and there is
// no conversion: the string "true" and the number 1 are both refused. An optional lookup by name
// on an array gives the default without raising.
TEST(GetValueBool, AcceptsOnlyTheLiterals) {
  const JSONValue o = Parsed(R"({"yes":true,"no":false,"str":"true","num":1,"null":null})");
  EXPECT_TRUE(GetValueBool(&o, "yes", false, true));
  EXPECT_FALSE(GetValueBool(&o, "no", true, true));
  for (const char* name : {"str", "num", "null"}) {
    EXPECT_EQ(Raised([&] { GetValueBool(&o, name, false, true); }),
              std::string("EJSONValueInvalidType: \"") + name + "\" type invalide");
  }
  const JSONValue empty = JSONValue::Object();
  EXPECT_EQ(Raised([&] { GetValueBool(&empty, "recursive", false, true); }),
            "EJSONValueNotAssigned: \"recursive\" non assigné");
  EXPECT_TRUE(GetValueBool(&empty, "recursive", true, false));
  const JSONValue array = Parsed("[true]");
  EXPECT_FALSE(GetValueBool(&array, "x", false, false));
}

TEST(ToASCIIJSON, WritesCompactASCII) {
  EXPECT_EQ(ToASCIIJSON(JSONValue::Object()), "{}");

  JSONValue o = JSONValue::Object();
  AddPairInt(o, "callId", 3).AddPair("answer", std::string("x"));
  EXPECT_EQ(ToASCIIJSON(o), R"({"callId":3,"answer":"x"})");

  // A pair with an empty name is left out whatever its type, so the first three additions don't
  // show in the output, while an empty value under a real name is kept.
  JSONValue members = JSONValue::Object();
  AddPairInt(members, "", 1);
  AddPairBool(members, "", true);
  members.AddPair("", std::string("dropped"));
  members.AddPair("message", std::string());
  AddPairBool(members, "ok", false);
  AddPairInt(members, "min", INT32_MIN);
  members.AddPair("na\"me", JSONValue::Null());
  members.AddPair("list", JSONValue::Array().Push(JSONValue::Null()).Push(JSONValue::Number(-7)));
  EXPECT_EQ(ToASCIIJSON(members),
            R"({"message":"","ok":false,"min":-2147483648,"na\"me":null,"list":[null,-7]})");
}

TEST(ToASCIIJSON, EscapesPerUTF16CodeUnit) {
  const std::pair<std::string, std::string> cases[] = {
      {"Fonction non implémentée\r\nsur cette plateforme",
       R"("Fonction non impl\u00E9ment\u00E9e\r\nsur cette plateforme")"},
      {"C:/Users/a b", R"("C:\/Users\/a b")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f\x7f", 4), R"("\u0000\u0001\u001F)"
                                           "\x7f\""},
      {"😀", R"("\uD83D\uDE00")"},
      {"€ ÿ 中", R"("\u20AC \u00FF \u4E2D")"},
      {"bad \xff\xc3 end", R"("bad \uFFFD\uFFFD end")"},
      {"overlong \xc0\xaf", R"("overlong \uFFFD\uFFFD")"},
  };
  for (const auto& [text, wire] : cases) {
    EXPECT_EQ(ToASCIIJSON(JSONValue::String(text)), wire) << text;
  }
  // A parsed string is written in the same form whatever escapes it arrived with.
  EXPECT_EQ(ToASCIIJSON(Parsed(R"({"n\u00e9":"\u00e9/\/\ud83d\ude00\t"})")),
            R"({"n\u00E9":"\u00E9\/\/\uD83D\uDE00\t"})");
}

TEST(ToASCIIJSON, LargeTextsKeepEveryByte) {
  std::string big(100000, 'a');
  // As 97 is 1 modulo 16, successive slashes move on by one place within 16-byte blocks and reach
  // each position in them.
  for (std::size_t i = 0; i < big.size(); i += 97) big[i] = '/';
  big += "é";
  std::string expected = "\"";
  // The last two bytes are the UTF-8 form of "é", left out here because they turn into the single
  // escape added after the loop.
  for (char c : big.substr(0, big.size() - 2))
    expected += c == '/' ? std::string("\\/") : std::string(1, c);
  expected += "\\u00E9\"";
  EXPECT_EQ(ToASCIIJSON(JSONValue::String(big)), expected);
}

TEST(JSONParse, KeepsOrderDuplicatesAndNumberText) {
  const JSONValue o = Parsed(" {\"b\":1,\"a\":2,\"b\":3.0e0} ");
  ASSERT_EQ(o.Count(), 3u);
  EXPECT_EQ(o.Children()[0].name.Decoded(), "b");
  EXPECT_EQ(o.Children()[1].name.Decoded(), "a");
  // Find stops at the first "b", although the later one stays in the children and is written back.
  EXPECT_EQ(o.Find("b")->Text(), "1");
  EXPECT_EQ(ToASCIIJSON(o), R"({"b":1,"a":2,"b":3.0e0})");
}

TEST(JSONParse, RefusesWhatIsNotExactlyOneValue) {
  // The last entry is a quote, a backslash and a quote: the escaped quote doesn't close the
  // string, so it is unterminated. The entry with \x01 holds a raw control byte, which JSON allows
  // in a string only as an escape.
  const char* invalid[] = {"",         " ",          "hello",       "{",         "{\"a\":}",
                           "[1,]",     "{\"a\":1,}", "01",          "1.",        "-",
                           ".5",       "1e",         "+1",          "{} {}",     "[1] x",
                           "\"\x01\"", "\"\\x\"",    "\"\\u12G4\"", "\"abc",     "{'a':1}",
                           "tru",      "nul",        "[",           "{\"a\" 1}", "\"\\\""};
  for (const char* text : invalid) EXPECT_FALSE(JSONValue::Parse(text).has_value()) << text;
  const char* valid[] = {"0", "-0.5e-3", "\"\"", "null", "[]", "{}", " [ 1 , {\"a\" : [ ] } ] "};
  for (const char* text : valid) EXPECT_TRUE(JSONValue::Parse(text).has_value()) << text;
}

TEST(JSONParse, LimitsNesting) {
  const int limit = JSONValue::kMaxDepth;
  auto nested = [](int depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
  };
  // The limit is inclusive: kMaxDepth nested arrays still parse, one more doesn't.
  EXPECT_TRUE(JSONValue::Parse(nested(limit, '[', ']')).has_value());
  EXPECT_FALSE(JSONValue::Parse(nested(limit + 1, '[', ']')).has_value());
  std::string objects;
  for (int i = 0; i < limit + 1; ++i) objects += "{\"a\":";
  // All the braces are closed around a value, so the text is well formed and only its depth can
  // get it refused.
  objects += "1" + std::string(limit + 1, '}');
  EXPECT_FALSE(JSONValue::Parse(objects).has_value());
  // Far past the limit: refused without exhausting the stack.
  EXPECT_FALSE(JSONValue::Parse(std::string(1'000'000, '[')).has_value());
}

}  // namespace
}  // namespace korvel
