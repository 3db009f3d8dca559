/*
 * Builds a list's upload from the saved document and passes it to the client, with one save moment
 * dating both the upload and its undated coded slots.
 */
#include "SavedListUpload.h"

#include "io/Paths.h"

namespace team {

std::string uploadNameOf(const std::string& filePath) {
    return io::displayPath(io::fileNameOf(filePath));
}

ListUpload savedListUpload(const std::string& filePath, const phonelist::PhoneDocument& document,
                           const phonelist::Moment& savedAt) {
    ListUpload upload;
    upload.listId = document.listId().hex();
    upload.name = uploadNameOf(filePath);
    // The server's upload_results replaces a list's stored rows when this time is equal to or
    // later than the one it kept.
    upload.savedAt = savedAt.utcMilliseconds;
    upload.rows = resultRowsOf(document.table());
    for (ResultRow& row : upload.rows) {
        // For a coded slot sent without a time, upload_results would take the offset from its
        // session's time zone instead of from savedAt.
        if (row.code && !row.attempt) {
            row.attempt = phonelist::Attempt{savedAt.utcMilliseconds, savedAt.offsetMinutes, {}};
        }
    }
    return upload;
}

std::future<void> uploadSavedList(TeamClient& client, const std::string& filePath,
                                  const phonelist::PhoneDocument& document,
                                  const phonelist::Clock& clock) {
    return client.uploadResults(savedListUpload(filePath, document, clock.now()));
}

}  // namespace team
