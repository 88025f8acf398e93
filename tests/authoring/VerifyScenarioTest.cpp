// Verification of containers as the viewer uses them: a good one and damaged
// ones, each damage reported in one line.
#include "Fixtures.h"

#include "authoring/VerifyScenario.h"
#include "container/ByteOrder.h"
#include "container/TVEChunk.h"
#include "container/TVEChunkList.h"
#include "container/TVESerializer.h"
#include "container/Tzlib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace fixtures;

namespace {

// `complete` gets the result of VerifyScenario when a caller wants it; the findings are returned
// either way.
std::vector<std::string> Findings(const Bytes& bytes, bool* complete = nullptr)
{
    std::vector<std::string> findings;
    const bool result = VerifyScenario(bytes.data(), static_cast<int64_t>(bytes.size()), findings);
    if (complete)
        *complete = result;
    return findings;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "\n  " + line;
    return text;
}

bool IsNote(const std::string& line)
{
    // rfind starting at 0 can only match at the start, so this tests for the "note: " prefix.
    return line.rfind("note: ", 0) == 0;
}

void SetPayload(TVEChunk* chunk, const Bytes& bytes)
{
    // SetData must take every byte; ASSERT in a void helper returns only from the helper, and the
    // test goes on after it.
    ASSERT_EQ(chunk->SetData(bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
}

Bytes Deflated(const Bytes& bytes)
{
    int size = static_cast<int>(bytes.size());
    // As in the fixtures, the code takes `size`, after DeflateBuffer, as the packed length.
    std::unique_ptr<uint8_t[]> packed(DeflateBuffer(bytes.data(), size));
    return Bytes(packed.get(), packed.get() + size);
}

TVEChunk* SoundChunk(TVESerializer& c, const char* name)
{
    // Returns null when the sounds list holds no WAV chunk of that name.
    return c.FindList("sounds")->FindChunk(VECHUNK_WAV, name);
}

// Replaces the payload of the scene-text chunk of the list named `name`.
void SetSceneText(TVESerializer& c, const char* name, const Bytes& payload)
{
    TVEChunkList* list = c.FindList(name);
    ASSERT_TRUE(list);
    for (int i = 0; i < list->GetCount(); ++i) {
        TVEChunk* chunk = list->GetChunk(i);
        if (chunk->Type != VECHUNK_VRML_SHAPE)
            continue;
        // The payload is swapped directly on the chunk's fields: the old buffer is freed with
        // delete[], a new copy is made and Size is set to match.
        delete[] chunk->Data;
        chunk->Data = new uint8_t[payload.size()];
        std::memcpy(chunk->Data, payload.data(), payload.size());
        chunk->Size = static_cast<int>(payload.size());
        return;
    }
    // Reached only when the list holds no VRML shape chunk.
    FAIL() << "list \"" << name << "\" holds no scene text";
}

Bytes TextBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

TEST(VerifyScenario, AGoodContainerHasNoFindings)
{
    bool complete = false;
    // GoodContainer goes through a full write and verify, so nothing in the fixture content may
    // give even a note.
    const auto findings = Findings(ContainerBytes(*GoodContainer()), &complete);
    EXPECT_TRUE(complete);
    EXPECT_TRUE(findings.empty()) << Joined(findings);
}

// Damage done to the good container's lists before it is written; each must
// give one finding that contains `Expected` and make the check fail.
struct TDamage {
    // What describes the case in messages; Damage changes the built container in place before it
    // is written.
    const char* What;
    std::function<void(TVESerializer&)> Damage;
    const char* Expected;
};

class VerifyDamagedContainer : public ::testing::TestWithParam<TDamage> {};

TEST_P(VerifyDamagedContainer, ReportsTheDamageInOneLineAndFails)
{
    auto container = GoodContainer();
    GetParam().Damage(*container);
    bool complete = true;
    const auto findings = Findings(ContainerBytes(*container), &complete);
    EXPECT_FALSE(complete) << GetParam().What;
    int matching = 0, failures = 0;
    // Notes are allowed in any number, but exactly one non-note finding may appear, and it must
    // contain Expected.
    for (const std::string& line : findings) {
        EXPECT_EQ(line.find('\n'), std::string::npos) << "a finding spans lines: " << line;
        matching += line.find(GetParam().Expected) != std::string::npos && !IsNote(line);
        failures += !IsNote(line);
    }
    EXPECT_EQ(matching, 1) << GetParam().What << ": expected one finding with \"" << GetParam().Expected
                           << "\", got:" << Joined(findings);
    EXPECT_EQ(failures, 1) << GetParam().What << ": other findings too:" << Joined(findings);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerifyDamagedContainer,
    ::testing::Values(
        TDamage{"no sounds list", [](TVESerializer& c) { c.FindList("sounds")->SetName("noises"); },
                "list \"sounds\": missing"},
        TDamage{"sound_C missing", [](TVESerializer& c) { SoundChunk(c, "sound_C")->SetName("sound_X"); },
                "\"sound_C\" is missing"},
        TDamage{"payload not a zlib stream",
                [](TVESerializer& c) { SetPayload(SoundChunk(c, "sound_B"), Bytes(100, 0x55)); },
                "\"sound_B\" does not inflate completely"},
        TDamage{"zlib stream cut short",
                [](TVESerializer& c) {
                    // 4000 samples give a stream long enough that cutting it in half ends it
                    // partway through.
                    Bytes packed = Deflated(WavImage(2, 4000));
                    packed.resize(packed.size() / 2);
                    SetPayload(SoundChunk(c, "sound_B"), packed);
                },
                "\"sound_B\" does not inflate completely"},
        TDamage{"payload not a WAV image",
                [](TVESerializer& c) { SetPayload(SoundChunk(c, "sound_D"), Deflated(Bytes(64, 'x'))); },
                "\"sound_D\" inflates to 64 bytes that does not begin with a RIFF/WAVE header"},
        TDamage{"RIFF length beyond the image",
                [](TVESerializer& c) {
                    // The RIFF length claims 1000 bytes more than the image holds.
                    SetPayload(SoundChunk(c, "default"), Deflated(WavImageWithLongRiffLength(1000)));
                },
                "\"default\" inflates to"},
        TDamage{"no data chunk",
                [](TVESerializer& c) { SetPayload(SoundChunk(c, "sound_A"), Deflated(WavImageWithoutData())); },
                "has no \"data\" chunk"},
        TDamage{"main scene of Type 0", [](TVESerializer& c) { c.FindList("mainscene")->SetType(0); },
                "list \"mainscene\": Type 0"},
        TDamage{"map_01 missing", [](TVESerializer& c) { c.FindList("map_01")->SetName("map_1"); },
                "list \"map_01\": missing"},
        TDamage{"map_02 empty",
                [](TVESerializer& c) {
                    // Type is set to 1 after Clear so the list passes the type check and only its
                    // empty scene is found.
                    TVEChunkList* list = c.FindList("map_02");
                    list->Clear();
                    list->SetType(1);
                },
                "list \"map_02\": unpacks to no scene"},
        TDamage{"an image chunk renamed",
                [](TVESerializer& c) {
                    TVEChunkList* list = c.FindList("mainscene");
                    // No Texture2 node bears the new name, so one of the scene's two distinct
                    // Texture2 nodes gets no image.
                    list->GetChunk(0)->SetName("VEIMAGE_999999");
                },
                "list \"mainscene\": 1 of 2 Texture2 nodes have no image"},
        TDamage{"a sound map that includes a scene file",
                [](TVESerializer& c) {
                    // The scene text reads, but its File node points at a file outside the
                    // container.
                    SetSceneText(c, "map_03",
                               Deflated(TextBytes("#Inventor V2.1 ascii\nSeparator { DEF rail File { name "
                                             "\"parts/rail.iv\" } Cube {} }\n")));
                },
                "list \"map_03\": File node \"rail\" names \"parts/rail.iv\" in its name field, outside the "
                "container"},
        TDamage{"a main scene that inlines a VRML world",
                [](TVESerializer& c) {
                    // Of the two url entries, the report names the non-empty one.
                    SetSceneText(c, "mainscene",
                               Deflated(TextBytes("#Inventor V2.1 ascii\nSeparator { VRMLInline { url "
                                             "[ \"\", \"http://example.org/world.wrl\" ] } }\n")));
                },
                "list \"mainscene\": VRMLInline node names \"http://example.org/world.wrl\" in its url field"}),
    [](const ::testing::TestParamInfo<TDamage>& info) { return "case" + std::to_string(info.index); });

TEST(VerifyScenario, FindsListsAndChunksWhateverTheirCaseButNotesTheLayout)
{
    auto container = GoodContainer();
    // Only the case of the names changes, so the lists and chunks must still be found.
    container->FindList("mainscene")->SetName("MAINSCENE");
    SoundChunk(*container, "sound_A")->SetName("SOUND_A");
    bool complete = false;
    const auto findings = Findings(ContainerBytes(*container), &complete);
    EXPECT_TRUE(complete) << Joined(findings);
    // Each changed name gives one note, and nothing fails.
    ASSERT_EQ(findings.size(), 2u) << Joined(findings);
    EXPECT_TRUE(IsNote(findings[0]) && IsNote(findings[1])) << Joined(findings);
}

TEST(VerifyScenario, RejectsBlocksThatAreNotWholeContainers)
{
    const Bytes good = ContainerBytes(*GoodContainer());

    Bytes wrongSignature = good;
    wrongSignature[13] = '2';  // "VESERIALIZER 2.0"
    // Dropping the last 100 bytes cuts into the last list, so only four lists read whole.
    Bytes cut(good.begin(), good.end() - 100);
    // 1000 bytes are well short of the 65536-byte header block.
    Bytes shortBlock(good.begin(), good.begin() + 1000);

    const struct {
        const char* What;
        Bytes Data;
        const char* Expected;
    } cases[] = {
        {"empty", Bytes(), "shorter than the 65536-byte header block"},
        {"short", shortBlock, "shorter than the 65536-byte header block"},
        {"signature", wrongSignature, "signature"},
        {"cut short", cut, "the header announces 5 lists but only 4 read whole"},
    };
    for (const auto& c : cases) {
        bool complete = true;
        const auto findings = Findings(c.Data, &complete);
        EXPECT_FALSE(complete) << c.What;
        ASSERT_FALSE(findings.empty()) << c.What;
        // Only the first finding is checked; later ones may follow from it.
        EXPECT_NE(findings[0].find(c.Expected), std::string::npos) << c.What << ":" << Joined(findings);
    }

    // Of the cut container, the four whole lists are still checked: the
    // main scene is reported missing.
    const auto findings = Findings(cut);
    // The cut lost the main scene list, the last one written, so the check reports it missing
    // while still checking the four whole lists.
    bool mainSceneMissing = false;
    for (const std::string& line : findings)
        mainSceneMissing |= line == "list \"mainscene\": missing";
    EXPECT_TRUE(mainSceneMissing) << Joined(findings);

    std::vector<std::string> none;
    // A null block gives a single finding and a failed check, whatever size is passed.
    EXPECT_FALSE(VerifyScenario(nullptr, 10, none));
    EXPECT_EQ(none.size(), 1u);
}

TEST(VerifyScenario, BytesAfterTheLastListAreANoteOnly)
{
    Bytes bytes = ContainerBytes(*GoodContainer());
    // Ten extra bytes after a whole container give a note, not a failure.
    bytes.insert(bytes.end(), 10, 0);
    bool complete = false;
    const auto findings = Findings(bytes, &complete);
    EXPECT_TRUE(complete);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0], "note: 10 bytes follow the last list");
}

}  // namespace
