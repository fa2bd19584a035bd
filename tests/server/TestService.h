#pragma once
// An in-process server on a free loopback port, on a data folder in a fresh temp directory,
// with a clock the test moves by hand. Helpers make users, projects and sign-ins.
#include "Backend.h"
#include "HttpsClient.h"
#include "Secrets.h"
#include "ViewArchive.h"
#include "WebService.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class ManualClock final : public Clock {
public:
    [[nodiscard]] std::int64_t now() const override { return m_now.load(); }
    void advance(std::int64_t seconds) { m_now += seconds; }

private:
    std::atomic<std::int64_t> m_now { 1'800'000'000 };
};

// A fresh empty folder under the system temp folder, removed with its contents at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Six small faces whose bytes name the label and the face index; the server never decodes them.
[[nodiscard]] ViewFaces fixture_view(const std::string& label, const std::string& extension = ".jpg");

struct SignIn {
    Reply reply;
    std::string session;  // the JSESSIONID value
    std::string token;    // the QUORVEL value
    [[nodiscard]] std::string cookie() const { return "JSESSIONID=" + session; }
};

class TestService {
public:
    // record_fields: the file where the service notes each form post's path and field names.
    explicit TestService(AuthPolicy policy = {}, std::optional<std::filesystem::path> record_fields = {});
    ~TestService();

    [[nodiscard]] const Secrets& secrets() const { return m_secrets; }
    [[nodiscard]] Backend& backend() { return *m_backend; }
    [[nodiscard]] ManualClock& clock() { return m_clock; }
    [[nodiscard]] const HttpsClient& client() const { return *m_client; }
    [[nodiscard]] const std::filesystem::path& data_dir() const { return m_folder.path(); }
    [[nodiscard]] int port() const { return m_service->port(); }

    std::int64_t add_user(const std::string& name, const std::string& password);
    // A project of the user (or a sample with no user) with views named "View 1" ...
    ProjectRecord add_project(std::optional<std::int64_t> owner, const std::string& name, int views);
    SignIn sign_in(const std::string& name, const std::string& password) const;
    SignIn sign_in_with_token(const std::string& token) const;

private:
    TempFolder m_folder;
    ManualClock m_clock;
    Secrets m_secrets;
    std::unique_ptr<Backend> m_backend;
    std::unique_ptr<WebService> m_service;
    std::unique_ptr<HttpsClient> m_client;
    std::thread m_thread;
};
