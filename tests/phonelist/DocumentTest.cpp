/*
 * Checks the state of a new PhoneDocument, what it reports to its DocumentObserver, and the texts
 * of writtenForm and resultCodes. Owner records the callbacks in order, so a test can tell a real
 * change from a repeated value. Changes reach it through setFileName, setModified, or the
 * document's table, where a post marks the document modified.
 */
#include <gtest/gtest.h>

#include "phonelist/PhoneDocument.h"
#include "phonelist/PhoneNumber.h"

using namespace phonelist;

namespace {

struct Owner : DocumentObserver {
    std::vector<std::string> captions;
    std::vector<bool> saveStates;
    void captionChanged(const std::string& caption) override { captions.push_back(caption); }
    void saveEnabledChanged(bool enabled) override { saveStates.push_back(enabled); }
};

}  // namespace

TEST(Document, NewDocumentIsUntitledAndEmpty) {
    PhoneDocument doc;
    EXPECT_EQ(doc.caption(), "Безымянный");
    EXPECT_EQ(doc.station(), 0);
    EXPECT_EQ(doc.count(), 0);
    EXPECT_EQ(doc.fileName(), "");
    EXPECT_FALSE(doc.modified());
    EXPECT_FALSE(doc.table().isOpen());
}

TEST(Document, FileNameCaptionsWithTheLastComponentOnlyOnChange) {
    Owner owner;
    PhoneDocument doc(&owner);
    doc.setFileName("/home/anna/Polls/poll1.tel");
    doc.setFileName("/home/anna/Polls/poll1.tel");
    EXPECT_EQ(owner.captions, std::vector<std::string>{"poll1.tel"});
    doc.setFileName("/tmp/other.tel");
    EXPECT_EQ(doc.caption(), "other.tel");
    EXPECT_EQ(doc.fileName(), "/tmp/other.tel");
    EXPECT_EQ(owner.captions.size(), 2U);
}

TEST(Document, ModifiedPassesOnOnlyChanges) {
    Owner owner;
    PhoneDocument doc(&owner);
    // A new document is unmodified already, so this call changes nothing and leaves no entry.
    doc.setModified(false);
    doc.setModified(true);
    doc.setModified(true);
    doc.setModified(false);
    EXPECT_EQ(owner.saveStates, (std::vector<bool>{true, false}));
}

TEST(Document, EveryPostMarksTheListModified) {
    Owner owner;
    PhoneDocument doc(&owner);
    doc.table().create();
    doc.table().append();
    // The post alone takes the document to modified, and the observer hears of it once.
    doc.table().post();
    EXPECT_TRUE(doc.modified());
    EXPECT_EQ(owner.saveStates, std::vector<bool>{true});
}

TEST(WrittenForm, ExchangeThenTwoPairsOfDigits) {
    EXPECT_EQ(writtenForm(44, 7, 93), "44-07-93");
    EXPECT_EQ(writtenForm(244, 0, 0), "244-00-00");
    // Both pairs are padded to two digits, the exchange is not: 5, 99 and 1 give 5-99-01.
    EXPECT_EQ(writtenForm(5, 99, 1), "5-99-01");
}

TEST(ResultCodes, LegendInPrintedOrder) {
    const auto& codes = resultCodes();
    ASSERT_EQ(codes.size(), 6U);
    EXPECT_EQ(codes[0].code, 99);
    EXPECT_EQ(codes[0].legend, "Не существует телефон");
    EXPECT_EQ(codes[3].legend, "Не взяли трубку/занято");
    EXPECT_EQ(codes[5].code, 5);
    EXPECT_EQ(codes[5].legend, "Не квартира");
}
