// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The operations every sender and call handler uses on JSON objects, so that members are built
// and read the same way everywhere, with the same checks and error texts.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/JSONValue.h"

namespace korvel {

// Append a member unless the name is empty; return the object for chaining.
JSONValue& AddPairInt(JSONValue& object, std::string_view name, std::int32_t value);
JSONValue& AddPairBool(JSONValue& object, std::string_view name, bool value);

// Read a member of an object that may be absent (nullptr, or a value that is not an object:
// every member is then absent). Missing and required: EJSONValueNotAssigned. GetValueBool of
// anything but true/false: EJSONValueInvalidType. GetValueStr gives the text value, any type.
bool GetValueBool(const JSONValue* object, std::string_view name, bool default_value,
                  bool required);
std::string GetValueStr(const JSONValue* object, std::string_view name,
                        std::string_view default_value, bool required);

// The compact pure-ASCII text of a value: the form of every outgoing message.
std::string ToASCIIJSON(const JSONValue& value);

}  // namespace korvel
