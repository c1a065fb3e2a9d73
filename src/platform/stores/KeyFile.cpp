#include "platform/stores/KeyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/crypt/CryptErrors.h"
#include "platform/ui/UserInteraction.h"
#include "stream/Log.h"
#include "stream/LogLevel.h"

namespace platform::stores {

namespace {

constexpr uint32_t ERROR_FILE_EXISTS = 80;
constexpr uint32_t ERROR_WRITE_FAULT = 29;

std::string readSmallFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        crypt::raiseCrypt(__FILE__, __LINE__, crypt::errors::ERROR_FILE_NOT_FOUND);
    }
    std::string out;
    char buffer[4096];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0 || out.size() > 1024 * 1024) {
            break;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

} // namespace

bool KeyFile::usable(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        stream::Log::instance().log(stream::LOG_WARNING,
                                    "Key file is not a regular file, ignored: " + path);
        return false;
    }
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        stream::Log::instance().log(stream::LOG_WARNING,
                                    "Key file readable by others, ignored: " + path);
        return false;
    }
    return true;
}

std::shared_ptr<crypt::PrivateKey> KeyFile::load(const std::string& path,
                                                 const std::string& description) {
    if (!usable(path)) {
        crypt::raiseCrypt(__FILE__, __LINE__, crypt::errors::NTE_NO_KEY);
    }
    std::string pem = readSmallFile(path);
    if (pem.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string::npos) {
        std::optional<std::string> password =
            ui::current().password("Contraseña de la clave privada de " + description);
        if (!password) {
            crypt::raiseCrypt(__FILE__, __LINE__, crypt::errors::ERROR_CANCELLED);
        }
        return std::make_shared<crypt::PrivateKey>(crypt::PrivateKey::fromPem(pem, *password));
    }
    if (pem.find("-----BEGIN PRIVATE KEY-----") == std::string::npos &&
        pem.find("-----BEGIN RSA PRIVATE KEY-----") == std::string::npos) {
        crypt::raiseCrypt(__FILE__, __LINE__, crypt::errors::ERROR_INVALID_DATA);
    }
    return std::make_shared<crypt::PrivateKey>(crypt::PrivateKey::fromPem(pem, ""));
}

void KeyFile::write(const std::string& path, const crypt::PrivateKey& key,
                    const std::string& password) {
    std::string pem = key.toPem(password);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        crypt::raiseCrypt(__FILE__, __LINE__,
                          errno == EEXIST ? ERROR_FILE_EXISTS : crypt::errors::ERROR_ACCESS_DENIED);
    }
    size_t done = 0;
    while (done < pem.size()) {
        ssize_t n = ::write(fd, pem.data() + done, pem.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::close(fd);
            ::unlink(path.c_str());
            crypt::raiseCrypt(__FILE__, __LINE__, ERROR_WRITE_FAULT);
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        ::unlink(path.c_str());
        crypt::raiseCrypt(__FILE__, __LINE__, ERROR_WRITE_FAULT);
    }
}

} // namespace platform::stores
