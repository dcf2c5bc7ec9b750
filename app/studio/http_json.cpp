#include "app/studio/http_json.h"

#include <algorithm>
#include <random>

#include "app/studio/preview.h"
#include "app/studio/scene.h"
#include "standin/base/user_error.h"
#include "standin/io/image_output.h"
#include "standin/module/handler.h"
#include "standin/module/records.h"
#include "standin/scene/mesh.h"

using nlohmann::json;

// A new random token for the page, 32 hexadecimal digits.
std::string NewToken() {
    std::random_device random;
    std::string token;
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) token += digits[random() % 16];
    return token;
}

void Answer(httplib::Response &res, int status, const json &body) {
    res.status = status;
    // Text that is not UTF-8 (a query's bytes, say) is shown with replacement characters. The
    // type names its charset, which also keeps httplib from compressing the answer: it would
    // use Brotli at its slowest level for a browser (12 ms of a processor for a panel's
    // answer), which a page on the same machine gains nothing from.
    res.set_content(body.dump(-1, ' ', true, json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

void Refuse(httplib::Response &res, int status, const std::string &why) {
    Answer(res, status, json{{"error", why}});
}

// Answers the exception that a request ended with: the user's mistakes as 4xx, one line each.
void AnswerFailure(httplib::Response &res, std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const StudioError &e) {
        Refuse(res, e.status, e.what());
    } catch (const RenderStopped &) {
        Refuse(res, 409, "the render was stopped");
    } catch (const json::exception &e) {
        Refuse(res, 400, std::string("bad request: ") + e.what());
    } catch (const UsageError &e) {
        Refuse(res, 400, e.what());
    } catch (const SceneError &e) {
        Refuse(res, 400, e.what());
    } catch (const HostError &e) {
        Refuse(res, 422, e.what());
    } catch (const MeshError &e) {
        Refuse(res, 422, e.what());
    } catch (const ImageError &e) {
        Refuse(res, 422, e.what());
    } catch (const std::exception &e) {
        Refuse(res, 500, e.what());
    } catch (...) {
        Refuse(res, 500, "unexpected failure");
    }
}

// A handler whose every exception becomes an answer.
httplib::Server::Handler Guarded(
    std::function<void(const httplib::Request &, httplib::Response &)> run) {
    return [run = std::move(run)](const httplib::Request &req, httplib::Response &res) {
        try {
            run(req, res);
        } catch (...) {
            AnswerFailure(res, std::current_exception());
        }
    };
}

namespace {
// Arrays and objects nested deeper than this are refused before they are parsed: the parsed
// value would be taken apart by recursion as deep.
constexpr int MostNesting = 64;

// How deeply the JSON text's arrays and objects nest at most (brackets in strings aside).
int Nesting(const std::string &text) {
    int depth = 0, most = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            most = std::max(most, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return most;
}
}  // namespace

json RequestJson(const httplib::Request &req) {
    if (Nesting(req.body) > MostNesting) {
        throw StudioError(400, "the request nests deeper than " + std::to_string(MostNesting));
    }
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        throw StudioError(400, "the request body must be a JSON object");
    }
    return body;
}

// A whole number of the body (which has the key) from low to high, or StudioError 400.
std::int32_t IntegerField(const json &body, const char *key, std::int32_t low, std::int32_t high) {
    const json &value = body.at(key);
    bool fits = false;
    if (value.is_number_unsigned()) {
        const std::uint64_t number = value.get<std::uint64_t>();
        fits = number <= std::uint64_t(high) && (low <= 0 || number >= std::uint64_t(low));
    } else if (value.is_number_integer()) {
        const std::int64_t number = value.get<std::int64_t>();
        fits = number >= low && number <= high;
    }
    if (!fits) {
        throw StudioError(400, std::string("\"") + key + "\" must be a whole number from " +
                                   std::to_string(low) + " to " + std::to_string(high));
    }
    return value.get<std::int32_t>();
}

std::string TextField(const json &body, const char *key) {
    if (!body.contains(key) || !body[key].is_string()) {
        throw StudioError(400, std::string("expected \"") + key + "\" as text");
    }
    return body[key].get<std::string>();
}

// Records as the page holds them (each character one byte), or StudioError 400.
std::vector<std::string> RecordsOf(const json &texts) {
    if (!texts.is_array()) throw StudioError(400, "\"records\" must be an array of text");
    std::vector<std::string> records;
    for (const json &text : texts) {
        std::string bytes, problem;
        if (!text.is_string() || !BytesFromText(text.get<std::string>(), bytes, problem)) {
            throw StudioError(400, "records: " + (problem.empty() ? "expected text" : problem));
        }
        records.push_back(std::move(bytes));
    }
    return records;
}

std::int32_t QueryNumber(const httplib::Request &req, const char *key, std::int32_t fallback,
                         std::int32_t low, std::int32_t high) {
    if (!req.has_param(key)) return fallback;
    const std::string text = req.get_param_value(key);
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used);
        if (used == text.size() && value >= low && value <= high) {
            return static_cast<std::int32_t>(value);
        }
    } catch (const std::exception &) {
    }
    throw StudioError(400, std::string(key) + " \"" + text + "\": expected a whole number from " +
                               std::to_string(low) + " to " + std::to_string(high));
}
