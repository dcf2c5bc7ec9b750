// JSON over HTTP for the studio's server: request bodies read and checked, fields taken from
// them, answers written, and the exceptions a request ends with turned into answers.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

void Answer(httplib::Response &res, int status, const nlohmann::json &body);
// A refusal: the status and {"error": why}.
void Refuse(httplib::Response &res, int status, const std::string &why);
// Answers the exception that a request ended with: the user's mistakes as 4xx, one line each.
void AnswerFailure(httplib::Response &res, std::exception_ptr failure);
// A handler whose every exception becomes an answer.
httplib::Server::Handler Guarded(
    std::function<void(const httplib::Request &, httplib::Response &)> run);

// The request's body as a JSON object; StudioError 400 for anything else, or for arrays and
// objects nested too deeply to be taken apart safely.
nlohmann::json RequestJson(const httplib::Request &req);
// A whole number of the body (which has the key) from low to high, or StudioError 400.
std::int32_t IntegerField(const nlohmann::json &body, const char *key, std::int32_t low,
                          std::int32_t high);
// Text of the body, or StudioError 400.
std::string TextField(const nlohmann::json &body, const char *key);
// Records as the page holds them (each character one byte), or StudioError 400.
std::vector<std::string> RecordsOf(const nlohmann::json &texts);
// A whole number of the query from low to high, fallback when it is not given; StudioError 400.
std::int32_t QueryNumber(const httplib::Request &req, const char *key, std::int32_t fallback,
                         std::int32_t low, std::int32_t high);

// A new random token, 32 hexadecimal digits.
std::string NewToken();
