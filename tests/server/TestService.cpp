/*
 * Runs a whole server inside the test process and gives tests short ways to fill it and sign in.
 * Construction follows the dependencies: secrets, backend, TLS files, admin key, bound service,
 * serving thread, then a client given the authority from those TLS files. Users and projects go
 * straight into the backend, while sign-ins travel over HTTPS. A setup call that returns an error
 * becomes an exception carrying its message.
 */
#include "TestService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    std::random_device device;
    // Two random draws keep the folders of parallel runs apart. The name must do this alone,
    // because create_directories accepts a folder that already exists.
    m_path = fs::temp_directory_path() / ("ombrelux-server-test-" + std::to_string(device()) + std::to_string(device()));
    fs::create_directories(m_path);
}

TempFolder::~TempFolder() {
    // The error_code overload reports a failed removal without throwing; an exception leaving a
    // destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

ViewFaces fixture_view(const std::string& label, const std::string& extension) {
    ViewFaces view;
    for (int i = 0; i < 6; ++i) view.faces[static_cast<std::size_t>(i)] = label + " face " + std::to_string(i);
    view.extension = extension;
    view.source = label;
    return view;
}

TestService::TestService(AuthPolicy policy, std::optional<fs::path> record_fields) {
    auto secrets = Secrets::load(fs::path(OMBRELUX_SOURCE_RESOURCES) / "secrets.toml");
    if (!secrets) throw std::runtime_error(secrets.error().message);
    m_secrets = *secrets;
    auto backend = Backend::open(m_folder.path(), m_clock, policy);
    if (!backend) throw std::runtime_error(backend.error().message);
    m_backend = std::move(*backend);
    auto tls = ensure_tls_files(m_folder.path());
    if (!tls) throw std::runtime_error(tls.error().message);
    auto key = m_backend->admin_key();
    if (!key) throw std::runtime_error(key.error().message);
    // Port 0 lets the system choose a free port, which port() reports afterwards.
    auto service = WebService::bind(*m_backend, m_secrets, *tls, "127.0.0.1", 0, *key);
    if (!service) throw std::runtime_error(service.error().message);
    m_service = std::move(*service);
    // Set before the thread starts, so run() begins with recording in place.
    if (record_fields) m_service->record_fields_to(*record_fields);
    m_thread = std::thread([this] { m_service->run(); });
    m_client = std::make_unique<HttpsClient>("https://127.0.0.1:" + std::to_string(m_service->port()), tls->authority);
    // The listener is bound already; wait until the loop accepts, so the first request never races it.
    for (int i = 0; i < 200 && !m_client->get("/sample_meta").error.empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TestService::~TestService() {
    // The order matters: join() waits for run() to return, which stop() brings about.
    m_service->stop();
    if (m_thread.joinable()) m_thread.join();
}

std::int64_t TestService::add_user(const std::string& name, const std::string& password) {
    auto user = m_backend->users().add(name, password);
    if (!user) throw std::runtime_error(user.error().message);
    return user->id;
}

ProjectRecord TestService::add_project(std::optional<std::int64_t> owner, const std::string& name, int views) {
    std::vector<ViewFaces> faces;
    for (int i = 0; i < views; ++i) faces.push_back(fixture_view(name + " " + std::to_string(i)));
    auto project = m_backend->projects().create(owner, name, faces);
    if (!project) throw std::runtime_error(project.error().message);
    return *project;
}

SignIn TestService::sign_in(const std::string& name, const std::string& password) const {
    SignIn result;
    result.reply = m_client->post("/login", {{"username", name}, {"password", password}});
    // A reply without the cookie leaves an empty string, so a refused sign-in can be inspected
    // without an exception.
    result.session = result.reply.cookie("JSESSIONID").value_or("");
    result.token = result.reply.cookie("QUORVEL").value_or("");
    return result;
}

SignIn TestService::sign_in_with_token(const std::string& token) const {
    SignIn result;
    result.reply = m_client->post("/login", {{"null", "null"}}, "QUORVEL=" + token);
    result.session = result.reply.cookie("JSESSIONID").value_or("");
    result.token = result.reply.cookie("QUORVEL").value_or("");
    return result;
}
