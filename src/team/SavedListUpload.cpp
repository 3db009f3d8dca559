#include "SavedListUpload.h"

namespace team {

std::string uploadNameOf(const std::string& filePath) {
    const std::size_t slash = filePath.find_last_of('/');
    return slash == std::string::npos ? filePath : filePath.substr(slash + 1);
}

std::future<void> uploadSavedList(TeamClient& client, const std::string& filePath,
                                  const phonelist::PhoneTable& table) {
    return client.uploadResults(uploadNameOf(filePath), resultRowsOf(table));
}

}  // namespace team
