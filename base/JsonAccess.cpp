// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/JsonAccess.h"

#include "base/Errors.h"

namespace korvel {
namespace {

// Folds a null object into the same nullptr that Find gives for a missing name, so the readers
// below need a single test for absence.
const JSONValue* Member(const JSONValue* object, std::string_view name) {
  return object == nullptr ? nullptr : object->Find(name);
}

// Adds the quotes only: a quote or backslash inside the name goes into the error text unescaped.
std::string Quoted(std::string_view name) {
  std::string quoted;
  quoted.reserve(name.size() + 2);
  quoted += '"';
  quoted += name;
  quoted += '"';
  return quoted;
}

}  // namespace

JSONValue& AddPairInt(JSONValue& object, std::string_view name, std::int32_t value) {
  return object.AddPair(std::string(name), JSONValue::Number(value));
}

JSONValue& AddPairBool(JSONValue& object, std::string_view name, bool value) {
  return object.AddPair(std::string(name), JSONValue::Bool(value));
}

bool GetValueBool(const JSONValue* object, std::string_view name, bool default_value,
                  bool required) {
  if (const JSONValue* v = Member(object, name)) {
    // Checked whether or not the member is required: a member that is present but null throws here
    // and does not fall back to the default.
    if (!v->IsBool()) throw EJSONValueInvalidType(Quoted(name) + " type invalide");
    return v->Type() == JSONType::True;
  }
  if (required) throw EJSONValueNotAssigned(Quoted(name) + " non assigné");
  return default_value;
}

std::string GetValueStr(const JSONValue* object, std::string_view name,
                        std::string_view default_value, bool required) {
  // Presence alone decides, so a member holding null yields the text "null", and an object or
  // array the empty text, not the default.
  if (const JSONValue* v = Member(object, name)) return v->Text();
  if (required) throw EJSONValueNotAssigned(Quoted(name) + " non assigné");
  return std::string(default_value);
}

std::string ToASCIIJSON(const JSONValue& value) {
  std::string out;
  value.WriteASCII(out);
  return out;
}

}  // namespace korvel
