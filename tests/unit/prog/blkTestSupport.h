// What the DataBlock tests share: the error switches cleared as the program clears them, the log captured, and
// the text and bytes of a tree.
#pragma once

#include "prog/velkaInclude/ioSys/vel_dataBlock.h"
#include "prog/velkaInclude/ioSys/vel_memIo.h"
#include "tests/unit/prog/engineTestLog.h"
#include "tests/unit/prog/memStreams.h"

#include <gtest/gtest.h>

#include <string>

class BlkTest : public testing::Test {
protected:
    BlkTest()
    {
        DataBlock::abortOnFileNotFound = false;
        DataBlock::abortOnLoadError = false;
        DataBlock::abortOnTypeConflict = false;
    }

    static std::string textOf(const DataBlock& block)
    {
        MemorySaveCB out;
        EXPECT_TRUE(block.saveText(out));
        return out.bytes;
    }
    static std::string bytesOf(const DataBlock& block, bool littleEndian)
    {
        MemorySaveCB out;
        block.saveToStream(out, littleEndian);
        return out.bytes;
    }
    static bool loadBytes(DataBlock& block, const std::string& bytes, const char* name = "test.blk")
    {
        MemGeneralLoadCB in(bytes.data(), int(bytes.size()));
        return block.loadFromStream(in, name);
    }
    static bool loadText(DataBlock& block, const std::string& text)
    {
        return block.loadText(text.data(), int(text.size()), nullptr);
    }

    CapturedLog log;
};
