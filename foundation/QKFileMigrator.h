#pragma once

// QKFileMigrator: moves or copies a file, a folder, or all files of one extension from
// one folder to another, with options for keeping the source, creating the
// destination's parent folder, overwriting or renaming on a clash, and skipping dot
// files. Every outcome is a FileMigrationRetvalType code; nothing is raised or logged.
//
// Paths may begin with "~" (the home folder). The copy is written next to the
// destination under a temporary name and takes the destination's place only once it is
// complete, so a failed copy never loses an existing destination. A source and a
// destination that are the same item, or lie one inside the other (links resolved),
// are refused. A move whose source cannot be removed keeps the copy and answers
// kFileMigrationSourceFileCannotBeRemoved. No state; any thread.

#include "foundation/export.h"

#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

enum FileMigrationRetvalType : std::int32_t {
    kFileMigrationSuccess = 0,
    kFileMigrationSourceNotSpecified = 1,
    kFileMigrationDestinationNotSpecified = 2,
    kFileMigrationSourceDoesNotExist = 10,
    kFileMigrationSourceParentDoesNotExist = 11,
    kFileMigrationSourceIsFolder = 12,
    kFileMigrationSourceIsFile = 13,
    kFileMigrationSourceFileUnreadable = 14,
    kFileMigrationSourceFileCannotBeRemoved = 15,
    kFileMigrationDestinationParentFolderDoesNotExist = 20,
    kFileMigrationDestinationParentFolderIsFile = 21,
    kFileMigrationDestinationParentFolderCreationFailed = 22,
    kFileMigrationDestinationFileExists = 30,
    kFileMigrationDestinationFolderExists = 31,
    kFileMigrationDestinationIsFolder = 32,
    kFileMigrationDestinationIsFile = 33,
    kFileMigrationDestinationFileOverwritingFailed = 34,
    kFileMigrationDestinationFileWritingFailed = 35,
    kFileMigrationDestinationFolderOverwritingFailed = 36,
    kFileMigrationDestinationFolderWritingFailed = 37,
};

class QKFOUNDATION_EXPORT QKFileMigrator {
public:
    QKFileMigrator() = delete;

    // Migrates each file at the top level of `sourceFolder` whose extension is
    // `extension` (exactly; every file when null or empty) to `destinationFolder`, dot
    // files only when `includeDotFiles`; folders are skipped. The result maps each
    // migrated entry's name to its code; a missing source folder gives {"": 1}, a
    // missing destination folder {"": 2}.
    static QMap<QString, FileMigrationRetvalType> migrateFilesWithExtension(const QString& extension, const QString& sourceFolder,
                                                                            const QString& destinationFolder, bool includeDotFiles,
                                                                            bool keepOriginal, bool createDestinationParentFolder,
                                                                            bool overwriteDestinationFile,
                                                                            bool renameIfDestinationFileExists);
    // Copies the file to `destination` and, without `keepOriginal`, removes the source.
    // On a clash: overwrite, or with `renameIfDestinationFileExists` write to the first
    // free "name N.ext" (uniquePathForPathUsingIntermediateString with " "), else 30.
    static FileMigrationRetvalType migrateFileFrom(const QString& source, const QString& destination, bool keepOriginal,
                                                   bool createDestinationParentFolder, bool overwriteDestinationFile,
                                                   bool renameIfDestinationFileExists);
    // The same for a folder and everything in it.
    static FileMigrationRetvalType migrateFolderFrom(const QString& source, const QString& destination, bool keepOriginal,
                                                     bool createDestinationParentFolder, bool overwriteDestinationFolder,
                                                     bool renameIfDestinationFolderExists);

    // The code's localized description ("success", ...); "unknown error" for other values.
    static QString descriptionOfFileMigrationRetvalType(FileMigrationRetvalType code);
    // The failures of a migrateFilesWithExtension result, by name in case-insensitive
    // order: "name: description" joined by ", " (the description alone for the empty
    // name); the empty string when nothing failed.
    static QString descriptionOfFileMigrationErrorsIn(const QMap<QString, FileMigrationRetvalType>& results);

    // uniquePathForPathUsingIntermediateStringMaxAttempts with 100,000 attempts.
    static std::optional<QString> uniquePathForPathUsingIntermediateString(const QString& path, const std::optional<QString>& intermediate);
    // The path itself when nothing exists there; else the first free of "base N.ext"
    // (base, intermediate, N, ".", extension; N from 1 to maxAttempts; the dot also
    // when the extension is empty); std::nullopt when all are taken.
    static std::optional<QString> uniquePathForPathUsingIntermediateStringMaxAttempts(const QString& path,
                                                                                      const std::optional<QString>& intermediate,
                                                                                      std::uint64_t maxAttempts);
};
