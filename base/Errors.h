// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Error kinds of the device link and the file service. Their names travel inside answer texts
// ("Exception [EConvertError] : ..."), so each kind reports its exact name.

#include <exception>
#include <string>

namespace korvel {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const { return message_; }
  virtual const char* ClassName() const noexcept { return "Exception"; }

 private:
  std::string message_;
};

#define KORVEL_ERROR_KIND(Name, Base)                                 \
  class Name : public Base {                                          \
   public:                                                            \
    using Base::Base;                                                 \
    const char* ClassName() const noexcept override { return #Name; } \
  }

KORVEL_ERROR_KIND(EWSCException, Exception);
KORVEL_ERROR_KIND(EWSCFileSystemException, EWSCException);
KORVEL_ERROR_KIND(EJSONException, Exception);
KORVEL_ERROR_KIND(EJSONValueNotAssigned, EJSONException);
KORVEL_ERROR_KIND(EJSONValueInvalidType, EJSONException);
// A text that is not a 32-bit integer.
KORVEL_ERROR_KIND(EConvertError, Exception);
// A value of the wrong kind where an object was expected.
KORVEL_ERROR_KIND(EInvalidCast, Exception);
// A failure of the file system, with a French message for the common causes.
KORVEL_ERROR_KIND(EInOutError, Exception);

#undef KORVEL_ERROR_KIND

// The kind name of anything thrown: ours carry their own, any other is the general kind.
const char* ErrorKindName(const std::exception& e);
// "Exception [" kind "] : " message, the form of handler and dispatch failures.
std::string BracketedErrorText(const std::exception& e);
// "Exception (" kind ") : " message, the form of send failures and action details.
std::string ParenthesizedErrorText(const std::exception& e);

}  // namespace korvel
