#pragma once
// A fresh pair of windows and zeroed shared state for each test, and a way to answer the
// modal boxes that a handler opens.
#include "ModalScript.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

class QuizFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Surname = FirstName = Patronymic = SchoolClass = QString();
        Percent = 0;
        CorrectCount = 0;
        Form1 = new TForm1;
        Form2 = new TForm2;
        Form1->show();
    }
    void TearDown() override {
        delete Form2;
        delete Form1;
        Form2 = nullptr;
        Form1 = nullptr;
    }

    // The bytes a save of the current state gives in a fresh file on a local disk.
    static QByteArray reference() {
        QTemporaryDir local;
        const QString file = local.filePath(QStringLiteral("reference.txt"));
        Form1->SaveResults(file);
        return readFile(file);
    }
};
