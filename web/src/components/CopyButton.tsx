// A button that copies a value: the icon turns into a check and the label into "Copied"
// for 1400 ms. Without a visible text it is an icon button whose tooltip carries the label.
import { IconCheck, IconCopy } from '@tabler/icons-react';
import { useEffect, useRef, useState } from 'react';

import { useText } from '../text';
import { Button } from './Button';
import { Tooltip, type TooltipSide } from './Tooltip';

export const copiedForMs = 1400;

export function CopyButton({
  value,
  label,
  side,
  text,
  copiedText,
}: {
  value: string;
  label?: string;
  side?: TooltipSide;
  text?: string;
  copiedText?: string;
}) {
  const t = useText();
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(
    () => () => {
      clearTimeout(timer.current);
    },
    [],
  );

  const copy = () => {
    void navigator.clipboard.writeText(value).catch(() => {});
    setCopied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      setCopied(false);
    }, copiedForMs);
  };

  const shownLabel = copied ? (copiedText ?? t('common.copied')) : (label ?? t('common.copy'));
  const icon = copied ? <IconCheck size={14} /> : <IconCopy size={14} />;
  if (text !== undefined) {
    return (
      <Button size="sm" onClick={copy}>
        {icon}
        {copied ? (copiedText ?? t('common.copied')) : text}
      </Button>
    );
  }
  return (
    <Tooltip label={shownLabel} {...(side === undefined ? {} : { side })}>
      <Button size="icon" variant="ghost" onClick={copy} aria-label={shownLabel}>
        {icon}
      </Button>
    </Tooltip>
  );
}
