// Locales made for a test in a folder of its own (LOCPATH): a machine may
// have none but C.
#ifndef MERONG_TEST_LOCALES_H
#define MERONG_TEST_LOCALES_H

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

class Locales : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        char folder[] = "/tmp/merong-locales-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir = folder;
        for (const char *made : {"-i en_US -f ISO-8859-1 en_US", "-i ko_KR -f EUC-KR ko_KR.EUC-KR",
                                 "-i ko_KR -f UTF-8 ko_KR.UTF-8"}) {
            std::string command = "localedef -c " + std::string(made);
            command.insert(command.rfind(' ') + 1, dir + "/");
            ASSERT_EQ(system((command + " 2>/dev/null").c_str()), 0) << command;
        }
        setenv("LOCPATH", dir.c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        unsetenv("LOCPATH");
        EXPECT_EQ(system(("rm -rf " + dir).c_str()), 0);
    }
    static inline std::string dir;
};

#endif
