#include "norvane/admin/backup.h"

#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "norvane/db/backup.h"
#include "norvane/db/errors.h"
#include "norvane/db/session.h"
#include "norvane/tools/output_file.h"

namespace norvane::admin {

namespace fs = std::filesystem;

std::uintmax_t BackupCompany(const std::string& dataFolder, const std::string& file) {
    if (!db::Database::IsDataDirectory(dataFolder))
        throw std::runtime_error(dataFolder + " holds no company data (" + db::kDataFileName + " is missing).");
    tools::CheckOutputTarget(file);
    tools::PendingOutput pending(file);
    db::BackupDataDirectory(dataFolder, pending.path().string());
    if (std::string problem = db::DataFileProblem(pending.path().string()); !problem.empty())
        throw std::runtime_error("The copy did not check out: " + problem);
    const std::uintmax_t size = fs::file_size(pending.path());
    pending.PutInPlace();
    return size;
}

RestoreResult RestoreCompany(const std::string& file, const std::string& dataFolder) {
    if (!fs::is_regular_file(file)) throw std::runtime_error(file + " is not a backup file.");
    if (!fs::is_directory(dataFolder)) throw std::runtime_error("The folder " + dataFolder + " does not exist.");
    RestoreResult result;
    if (fs::exists(fs::path(dataFolder) / db::kDataFileName)) {
        char stamp[32];
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
        fs::path keep = fs::path(dataFolder) / (std::string("norvane-before-restore-") + stamp + ".db");
        for (int n = 2; fs::exists(keep) || fs::is_symlink(keep); ++n)
            keep = fs::path(dataFolder) /
                   (std::string("norvane-before-restore-") + stamp + "-" + std::to_string(n) + ".db");
        result.keptAs = keep.string();
    }
    db::RestoreDataDirectory(file, dataFolder, result.keptAs);
    return result;
}

}  // namespace norvane::admin
