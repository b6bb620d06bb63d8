// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The device's own call: `device.login`, sent on every new connection.

#include "base/JsonAccess.h"
#include "device/GatewayClient.h"

namespace korvel {

// Builds the login message from the credentials and the DeviceInfo values and sends it as a
// pending call. SendCall supplies the call number, so the JSON is composed in a builder that
// receives it, and `on_answer` gets the outcome. The builder captures the arguments by reference
// and must therefore run before this method returns.
void GatewayClient::CallDeviceLogin(const std::string& login, const std::string& password,
                                    const std::string& guid, AnswerHandler on_answer) {
  SendCall("device.login", std::move(on_answer), [&](std::int32_t call_id) {
    const DeviceInfo& info = *device_info_;
    JSONValue capabilities = JSONValue::Array();
    capabilities.Push(JSONValue::String("file"));

    JSONValue config = JSONValue::Object();
    config.AddPair("type", "phone");
    config.AddPair("uid", guid);
    // A name set on the client wins; the computer's own name is used when that one is empty.
    config.AddPair("name", device_name_.empty() ? info.Name() : device_name_);
    config.AddPair("osname", info.OSName());
    config.AddPair("osverison", info.OSVersion());
    config.AddPair("devicetype", info.DeviceType());
    config.AddPair("brand", info.Brand());
    config.AddPair("manufacturer", info.Manufacturer());
    config.AddPair("product", info.Product());
    config.AddPair("model", info.Model());
    config.AddPair("capabilities", std::move(capabilities));

    JSONValue params = JSONValue::Object();
    params.AddPair("login", login);
    params.AddPair("passwd", password);
    params.AddPair("config", std::move(config));

    JSONValue call = JSONValue::Object();
    call.AddPair("call", "device.login");
    // This is the number under which the call is pending, so the answer can be matched to it.
    AddPairInt(call, "callId", call_id);
    call.AddPair("params", std::move(params));
    return ToASCIIJSON(call);
  });
}

}  // namespace korvel
