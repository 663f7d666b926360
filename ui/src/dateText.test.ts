import { describe, expect, it } from 'vitest';
import { dateError, finishedDate, typedDate } from './dateText';

describe('typedDate', () => {
  it.each([
    ['2', '2'],
    ['2024', '2024-'],
    ['2024-0', '2024-0'],
    ['2024-05', '2024-05-'],
    ['2024-05-01', '2024-05-01'],
    ['20240501', '2024-05-01'],
    ['2024-5-', '2024-05-'],
    ['2024-5-1', '2024-05-1'],
    ['2024/05/01', '2024-05-01'],
    ['2024年5月1日', '2024-05-01'],
    ['２０２４０５０１', '2024-05-01'],
    ['2024-05-011', '2024-05-01'],
    ['2024--05', '2024-05-'],
    ['abc', ''],
  ])('%j becomes %j', (text, expected) => {
    expect(typedDate(text)).toBe(expected);
  });
});

describe('dateError', () => {
  it.each(['', '2024-05-01', '2024-02-29'])('%j is a date', (text) => {
    expect(dateError(text)).toBeUndefined();
  });
  it.each(['2023-02-29', '2024-13-01', '2024-05-1', '2024-05-', '24-05-01', '2024 05'])('%j is not', (text) => {
    expect(dateError(text)).toBe('日期无效，请按 年-月-日 填写，如 2024-05-01');
  });
});

describe('finishedDate', () => {
  it.each([
    ['2024-05-1', '2024-05-01'],
    ['2024-05-01', '2024-05-01'],
    ['2024-05-', '2024-05-'],
    ['', ''],
  ])('%j is %j once left', (text, expected) => {
    expect(finishedDate(text)).toBe(expected);
  });
});
