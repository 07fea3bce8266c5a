/*
 * Turns the --url of a .zip game into a local zip file and a run mode. An http(s) URL is
 * downloaded into a fresh temporary folder, which the GamePackage removes when destroyed; a path
 * or file URL is checked and made absolute. Either way, the zip is then opened, and its index.html
 * and game.js decide or confirm the mode. The PackageProblem returned tells a bad path apart from
 * a load that failed.
 */
#include "app/RunnerPackage.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <httplib.h>

#include "rt2/core/ZipFile.h"

namespace fs = std::filesystem;

namespace {

// A package larger than this is refused while it downloads: a hostile server cannot fill the disk.
constexpr uint64_t kMaxDownloadBytes = uint64_t(2) << 30;
// The number of redirects followed before giving up; the loop below makes at most kMaxRedirects +
// 1 requests.
constexpr int kMaxRedirects = 5;

std::string lowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool download(const std::string& url, const std::string& target, std::string& error)
{
    std::string current = url;
    // Each pass fetches one address. A 3xx answer with a Location replaces current and goes round
    // again, so with kMaxRedirects at 5, a sixth redirect ends in "too many redirects".
    for (int redirect = 0; redirect <= kMaxRedirects; ++redirect) {
        // scheme://host[:port]/path
        const size_t hostStart = current.find("://") + 3;
        const size_t pathStart = current.find('/', hostStart);
        const std::string origin = current.substr(0, pathStart);
        const std::string path = pathStart == std::string::npos ? "/" : current.substr(pathStart);
        httplib::Client client(origin);
        if (!client.is_valid()) {
            error = "cannot download " + url + ": not an address this runner can reach";
            return false;
        }
        // The package is code that will run: its server must prove who it is.
        client.enable_server_certificate_verification(true);
        client.set_connection_timeout(30);
        client.set_read_timeout(60);
        // Opened and truncated on every pass, so no body from an earlier pass stays in the file.
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        uint64_t received = 0;
        int status = 0;
        std::string location;
        httplib::Result result = client.Get(
            path,
            [&](const httplib::Response& response) {
                status = response.status;
                location = response.get_header_value("Location");
                return true;
            },
            [&](const char* data, size_t length) {
                // Counts every body byte, redirects included. Returning false cancels the
                // transfer, which is why the size test below comes before the result test.
                received += length;
                if (received > kMaxDownloadBytes)
                    return false;
                // Only a 200 answer's body is kept; the bodies of other answers are read and
                // dropped.
                if (status == 200)
                    out.write(data, static_cast<std::streamsize>(length));
                return true;
            });
        out.close();
        if (received > kMaxDownloadBytes) {
            error = "cannot download " + url + ": it is larger than 2 GB";
            return false;
        }
        if (!result) {
            error = "cannot download " + url + ": "
                + (result.error() == httplib::Error::Connection ? std::string("no connection to its server")
                                                                : httplib::to_string(result.error()));
            return false;
        }
        if (status >= 300 && status < 400 && !location.empty()) {
            if (location.find("://") == std::string::npos)
                location = origin + (location.starts_with("/") ? "" : "/") + location;
            current = location;
            continue;
        }
        if (status != 200) {
            error = "cannot download " + url + ": the server answered " + std::to_string(status);
            return false;
        }
        // Checked after close, so a failure to open, write or flush the target shows up here.
        if (!out) {
            error = "cannot download " + url + ": cannot write " + target;
            return false;
        }
        return true;
    }
    error = "cannot download " + url + ": too many redirects";
    return false;
}

} // namespace

GamePackage::~GamePackage()
{
    // Only a downloaded package has a folder, so a local package's file is left alone; removal
    // errors are taken into ec and ignored.
    if (downloadFolder.empty())
        return;
    std::error_code ec;
    fs::remove_all(downloadFolder, ec);
}

bool namesGamePackage(const std::string& url)
{
    std::string path = url.substr(0, url.find_first_of("?#"));
    return lowercase(path).ends_with(".zip");
}

PackageProblem prepareGamePackage(
    const std::string& url, std::optional<int> mode, GamePackage& package, std::string& error)
{
    // Without "://", the scheme is empty and the URL is read as a plain path.
    const std::string scheme
        = lowercase(url.substr(0, url.find("://") == std::string::npos ? 0 : url.find("://")));
    if (scheme == "http" || scheme == "https") {
        // mkdtemp replaces the X's in place, so the name must be a writable array rather than a
        // literal.
        char folder[] = "/tmp/vesko-package-XXXXXX";
        if (!::mkdtemp(folder)) {
            error = "cannot make a folder to download " + url + " into";
            return PackageProblem::LoadFailed;
        }
        package.downloadFolder = folder;
        package.path = package.downloadFolder + "/game.zip";
        if (!download(url, package.path, error))
            return PackageProblem::LoadFailed;
    } else {
        std::string local = scheme == "file" ? url.substr(7) : url;
        if (!scheme.empty() && scheme != "file") {
            error = "--url: a package is a local path, a file URL or an http(s) URL, not " + url;
            return PackageProblem::BadPath;
        }
        std::error_code ec;
        // With an error_code, is_regular_file returns false rather than throwing for a path it
        // cannot inspect.
        if (!fs::is_regular_file(local, ec)) {
            error = "--url: the package " + local
                + (fs::exists(local, ec) ? " is not a file" : " does not exist");
            return PackageProblem::BadPath;
        }
        package.path = fs::absolute(local, ec).string();
    }
    vesko::ZipFile zip;
    if (!zip.openFile(package.path)) {
        error = "the package " + url + " is not a zip file";
        return PackageProblem::LoadFailed;
    }
    const bool page = zip.hasFile("index.html");
    const bool game = zip.hasFile("game.js");
    // A mode given on the command line wins; otherwise index.html means mode 2 and, failing that,
    // game.js means mode 1.
    if (mode) {
        package.mode = *mode;
    } else if (page || game) {
        package.mode = page ? 2 : 1;
    } else {
        error = "the package " + url + " has neither index.html (run mode 2) nor game.js (run mode 1)";
        return PackageProblem::LoadFailed;
    }
    // A chosen mode of 1 or 2 must find its starting file in the zip; any other mode passes this
    // check whatever the zip holds.
    if ((package.mode == 2 && !page) || (package.mode == 1 && !game)) {
        error = "the package " + url + " has no " + (package.mode == 2 ? "index.html" : "game.js")
            + ", which run mode " + std::to_string(package.mode) + " starts";
        return PackageProblem::LoadFailed;
    }
    return PackageProblem::None;
}
